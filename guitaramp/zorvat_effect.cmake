# Zorvat's effect on the shell: both engines in their oversamplers (the shell's oversampled
# channel pair, on the oversampler revision that changes its own factor), 27 parameters, one
# program; and the plug-in module with its editor and the editor's images in resources/.
add_library(zorvat_effect STATIC ${CMAKE_CURRENT_LIST_DIR}/VST_ZRVT.cpp)
target_include_directories(zorvat_effect PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zorvat_effect PUBLIC zorvat_editor zorvat_engine eg_shell eg_channel_pair eg_thread_handoff
  vst24)
suite_add_plugin(Zorvat LIBS zorvat_effect RESOURCES ${ZORVAT_IMAGES})
# Its stages' range scans and tables, computed while the build runs.
suite_precompute(Zorvat zorvat_effect)

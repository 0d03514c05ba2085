# Dovrel: its interstage networks and tonestack (on the later TDFII), its engine, its effect (on
# the oversampler revision with setOversamplingFactor, never the shell's) and the plug-in module.
add_library(pd_dovrel_networks STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DVRLInterstage12.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DVRLInterstage23.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DVRLTonestack.cpp)
target_include_directories(pd_dovrel_networks PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pd_dovrel_networks PUBLIC pd_tdfii eg_bilinear eg_mathutils)

add_library(pd_dovrel_engine STATIC ${CMAKE_CURRENT_LIST_DIR}/DVRL.cpp)
target_include_directories(pd_dovrel_engine PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pd_dovrel_engine PUBLIC pd_dovrel_stages pd_dovrel_networks eg_mathutils)

add_library(pd_dovrel_effect STATIC ${CMAKE_CURRENT_LIST_DIR}/VST_DVRL.cpp)
target_include_directories(pd_dovrel_effect PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pd_dovrel_effect PUBLIC pd_dovrel_editor pd_dovrel_engine eg_channel_pair eg_thread_handoff
  pd_pedal_effect vst24)

# The module carries the effect with its editor and the editor's images in resources/.
suite_add_plugin(Dovrel LIBS pd_dovrel_effect RESOURCES ${DOVREL_IMAGES})
# Its stages' tables and its engines' charge, computed while the build runs.
suite_precompute(Dovrel pd_dovrel_effect)

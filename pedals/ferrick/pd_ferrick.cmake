# Ferrick: its channel engine, its effect on the shell (with the oversampler revision that
# changes its own factor and the shell's TDFII, never the later one) and the plug-in module.
add_library(pd_ferrick_channel STATIC ${CMAKE_CURRENT_LIST_DIR}/FRCK.cpp)
target_include_directories(pd_ferrick_channel PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pd_ferrick_channel PUBLIC pd_ferrick_circuits pd_shared eg_mathutils)

add_library(pd_ferrick_effect STATIC ${CMAKE_CURRENT_LIST_DIR}/VST_FRCK.cpp)
target_include_directories(pd_ferrick_effect PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pd_ferrick_effect PUBLIC pd_ferrick_editor pd_ferrick_channel eg_shell eg_channel_pair vst24)

# The module carries the effect with its editor and the editor's images in resources/.
suite_add_plugin(Ferrick LIBS pd_ferrick_effect RESOURCES ${FERRICK_IMAGES})

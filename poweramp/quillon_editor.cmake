# Quillon's editor (the earlier generation's two-panel pattern with Quillon's layout, its
# tube menu, level meters and clip LEDs).
add_library(quillon_editor STATIC ${CMAKE_CURRENT_LIST_DIR}/QLLN_GUI.cpp)
target_include_directories(quillon_editor PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quillon_editor PUBLIC eg_panel_editor ql_dynamics)

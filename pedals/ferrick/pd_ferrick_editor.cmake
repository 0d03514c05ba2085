# Ferrick's editor (the earlier generation's two-panel pattern with Ferrick's layout).
add_library(pd_ferrick_editor STATIC ${CMAKE_CURRENT_LIST_DIR}/FRCK_GUI.cpp)
target_include_directories(pd_ferrick_editor PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pd_ferrick_editor PUBLIC eg_panel_editor)

# Zorvat's editor (the earlier generation's two-panel pattern with Zorvat's layout).
add_library(zorvat_editor STATIC ${CMAKE_CURRENT_LIST_DIR}/ZRVT_GUI.cpp)
target_include_directories(zorvat_editor PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zorvat_editor PUBLIC eg_panel_editor)

# Kestrin's editor (the earlier generation's two-panel pattern with Kestrin's layout).
add_library(pd_kestrin_editor STATIC ${CMAKE_CURRENT_LIST_DIR}/KSTN_GUI.cpp)
target_include_directories(pd_kestrin_editor PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pd_kestrin_editor PUBLIC eg_panel_editor)

# The earlier generation's two-panel bitmap editor on our GUI kit: each product's editor is
# this pattern with its own layout table.
add_library(eg_panel_editor STATIC ${CMAKE_CURRENT_LIST_DIR}/PanelEditor.cpp)
target_include_directories(eg_panel_editor PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(eg_panel_editor PUBLIC guikit vst24)

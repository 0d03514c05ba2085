# Dovrel's editor (the earlier generation's two-panel pattern with Dovrel's layout).
add_library(pd_dovrel_editor STATIC ${CMAKE_CURRENT_LIST_DIR}/DVRL_GUI.cpp)
target_include_directories(pd_dovrel_editor PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pd_dovrel_editor PUBLIC eg_panel_editor)

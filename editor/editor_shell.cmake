# Solvane's editor window: the window shell around the section panels, and the whole editor as the
# application builds it.
add_library(editor_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DefaultGUIWrapper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SolvaneEditor.cpp)
target_include_directories(editor_shell PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(editor_shell PUBLIC section_editors)

# Solvane's editor framework: the editor tree (master and slaves), the window's side towards the
# GUI kit with the application editor that turns edits into the application's events, and the
# editors' own controls.
add_library(editor_framework STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AudioApplicationEditor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GUIEditor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OwnControls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VSTGUIEditor.cpp)
target_include_directories(editor_framework PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(editor_framework PUBLIC application_core guikit ${CMAKE_DL_LIBS})

# Solvane's editor window: the window shell around the section panels with its top-bar commands and
# dialogs, and the whole editor as the application builds it.
add_library(editor_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DefaultGUIWrapper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SolvaneEditor.cpp)
target_include_directories(editor_shell PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(editor_shell PUBLIC section_editors)

# solvane_images_beside(<target>): the product's images in resources/ beside a program that builds
# Solvane's application (and so its editor), as beside the plug-in.
function(solvane_images_beside target)
  add_custom_command(TARGET ${target} POST_BUILD COMMAND ${CMAKE_COMMAND} -E create_symlink
    ${SUITE_ARTWORK_DIR}/Solvane $<TARGET_FILE_DIR:${target}>/resources)
  add_dependencies(${target} artwork)
endfunction()

# Solvane's section editors: the section editor base, the tube-stage editor and the three
# equaliser panels.
add_library(section_editors STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AudioProcessorEditor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EqualiserEditors.cpp)
target_include_directories(section_editors PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(section_editors PUBLIC editor_framework)

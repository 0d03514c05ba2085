# The equaliser's three network models (VOR-1E, RAD-5, DIV-3U) over the current generation's factorizer and
# the section processors that run them.
add_library(equaliser_sections STATIC
  ${CMAKE_CURRENT_LIST_DIR}/VOR1EFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RAD5Filter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DIV3UFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EqualiserSections.cpp)
target_include_directories(equaliser_sections PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(equaliser_sections PUBLIC dsp)

# Earlier generation: first- and second-order filter sections and their digitisation
# (Quillon carries a revision of this library instead).
add_library(eg_sections STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FilterSections.cpp)
target_include_directories(eg_sections PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(eg_sections PUBLIC eg_polynomial eg_bilinear)

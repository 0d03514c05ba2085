# Earlier generation: Polynomial with its root lists, roots-to-polynomial, sorting and the two
# printed factorisations (Quillon carries a revision of this library instead).
add_library(eg_polynomial STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Polynomial.cpp)
target_include_directories(eg_polynomial PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(eg_polynomial PUBLIC eg_rootfinder)

# Earlier generation: the polynomial root finder and the root record. Kept apart from the
# polynomial so that a later revision of the polynomial can share this unchanged finder.
add_library(eg_rootfinder STATIC
  ${CMAKE_CURRENT_LIST_DIR}/RootFinder.cpp)
target_include_directories(eg_rootfinder PUBLIC ${PROJECT_SOURCE_DIR})

# Earlier generation: the build of the interpolators that always takes over its arrays (the guitar
# amplifier's stages). It shares its class names with eg_interpolation: never link both into one
# program.
add_library(eg_interpolation_owning STATIC ${CMAKE_CURRENT_LIST_DIR}/owning/Interpolators.cpp)
target_include_directories(eg_interpolation_owning PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(eg_interpolation_owning PUBLIC eg_natural_spline)

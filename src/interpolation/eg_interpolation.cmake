# Earlier generation: the natural cubic spline tables shared by both builds of the interpolators.
add_library(eg_natural_spline STATIC ${CMAKE_CURRENT_LIST_DIR}/NaturalSpline.cpp)
target_include_directories(eg_natural_spline PUBLIC ${PROJECT_SOURCE_DIR})

# Earlier generation: the one-dimensional interpolators with their ownership argument and the
# two- to four-dimensional grids (the power amplifier's stages and dewarpers).
add_library(eg_interpolation STATIC ${CMAKE_CURRENT_LIST_DIR}/Interpolators.cpp)
target_include_directories(eg_interpolation PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(eg_interpolation PUBLIC eg_natural_spline)

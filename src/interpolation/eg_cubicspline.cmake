# Earlier generation: the natural cubic spline tables that Dovrel's triode stages build once and
# read per sample (constant-step and arbitrary-position knots).
add_library(eg_cubicspline STATIC ${CMAKE_CURRENT_LIST_DIR}/CubicSpline.cpp)
target_include_directories(eg_cubicspline PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(eg_cubicspline PUBLIC eg_assert)

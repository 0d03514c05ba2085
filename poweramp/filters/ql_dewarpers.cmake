# The power amplifier's warping correction: the first-order dewarper and the seven table-driven
# second-order dewarpers over the fitted grids (data/dewarp, compiled into this library only). It
# reaches the sections of ql_sections by their fields alone; ql_sections calls it.
add_library(ql_dewarpers STATIC ${CMAKE_CURRENT_LIST_DIR}/Dewarpers.cpp)
target_include_directories(ql_dewarpers PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(ql_dewarpers PUBLIC eg_interpolation)

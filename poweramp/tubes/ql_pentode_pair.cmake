# The power amplifier's push-pull pentode pair: two coupled stages per tube type with the output's
# DC filter, and the pair of the three types that the block oversampler runs.
add_library(ql_pentode_pair STATIC ${CMAKE_CURRENT_LIST_DIR}/PentodePair.cpp)
target_include_directories(ql_pentode_pair PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(ql_pentode_pair PUBLIC ql_pentode_stages)

# The values of per-sample circuit code in lanes: a double, or both channels side by side in an
# SSE2 pair, with the same IEEE operations on each lane (header only).
add_library(eg_lanes INTERFACE)
target_sources(eg_lanes INTERFACE ${CMAKE_CURRENT_LIST_DIR}/Lanes.h)
target_include_directories(eg_lanes INTERFACE ${PROJECT_SOURCE_DIR})

# Earlier generation: two channel engines' filters stepped side by side on the lanes of a pair as
# transposed direct forms II, the filter processors among them (header only).
add_library(eg_lane_filters INTERFACE)
target_sources(eg_lane_filters INTERFACE ${CMAKE_CURRENT_LIST_DIR}/LaneFilters.h)
target_include_directories(eg_lane_filters INTERFACE ${PROJECT_SOURCE_DIR})
target_link_libraries(eg_lane_filters INTERFACE eg_lanes)

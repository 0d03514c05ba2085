# Zorvat's channel engine: the three channel chains of stages, networks and tonestacks, built,
# wired and settled at a given rate.
add_library(zorvat_engine STATIC ${CMAKE_CURRENT_LIST_DIR}/ZRVT.cpp)
target_include_directories(zorvat_engine PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zorvat_engine PUBLIC zv_stages zorvat_networks eg_lane_filters)

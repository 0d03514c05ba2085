# Ferrick's own circuits: its buffers and its booster.
add_library(pd_ferrick_circuits STATIC ${CMAKE_CURRENT_LIST_DIR}/Booster.cpp)
target_include_directories(pd_ferrick_circuits PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pd_ferrick_circuits PUBLIC pd_shared)

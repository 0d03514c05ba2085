# Kestrin's own circuits: its buffers and its tone and level network (on the later TDFII).
add_library(pd_kestrin_circuits STATIC ${CMAKE_CURRENT_LIST_DIR}/KSTNToneLevelCircuit.cpp)
target_include_directories(pd_kestrin_circuits PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pd_kestrin_circuits PUBLIC pd_shared pd_tdfii eg_bilinear eg_mathutils)

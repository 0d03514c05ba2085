# Ferrick's own circuits: its buffers, its booster and its tone, level and sweep network (on the
# shell's circuit-model bases and its TDFII, never the later one).
add_library(pd_ferrick_circuits STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Booster.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FRCKToneLevelCircuit.cpp)
target_include_directories(pd_ferrick_circuits PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pd_ferrick_circuits PUBLIC pd_shared eg_wrappers eg_tdfii eg_bilinear eg_mathutils)

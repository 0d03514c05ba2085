# Dovrel's table-driven triode stages: the common base, the bypassed-cathode, unbypassed-cathode
# and cathode-follower forms, and stage two with its gain-dependent grid resistance.
add_library(pd_dovrel_stages STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TriodeGainStage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TGSBypassedCathode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TGSCathodeFollower.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TGSUnbypassedCathode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DVRLStage2VariableRgApproximation.cpp)
target_include_directories(pd_dovrel_stages PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pd_dovrel_stages PUBLIC eg_cubicspline pd_shared eg_precomputed)

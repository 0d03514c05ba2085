# Zorvat's tube stages: the triode stage base, the bypassed- and unbypassed-cathode gain stages,
# the cathodyne base and the two coupled stages with a cathode follower. Earlier generation: the
# shared tube model, the DC blocker and the interpolators that take over their arrays.
add_library(zv_stages STATIC
  ${CMAKE_CURRENT_LIST_DIR}/stages/TriodeStage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stages/BypassedCathodeTriodeStage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stages/UnbypassedCathodeTriodeStage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stages/CathodyneStage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stages/CoupledStages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stages/CathodeFollowerStages.cpp)
target_include_directories(zv_stages PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zv_stages PUBLIC eg_triode eg_directforms eg_interpolation_owning eg_precomputed)

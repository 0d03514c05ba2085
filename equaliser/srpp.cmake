# The SRPP tube stage: its circuit model, the four tube types with their predictors, and the stage processor.
add_library(equaliser_srpp STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SRPPCircuitModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SRPPModeling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SRPPStage.cpp)
target_include_directories(equaliser_srpp PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(equaliser_srpp PUBLIC dsp eg_lanes)

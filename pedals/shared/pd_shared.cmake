# Circuit stages shared by the pedals: RC filters, the diode-clipping op-amp stage and the
# transistor buffers. No TDFII here: each deliverable links the TDFII revision it carries.
add_library(pd_shared STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AnalogHPF.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnalogLPF.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeltaFormFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DiodeClippingOpAmpStage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExponentialTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransistorBuffers.cpp)
target_include_directories(pd_shared PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pd_shared PUBLIC eg_mathutils eg_lane_filters)

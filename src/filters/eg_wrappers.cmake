# Earlier generation: circuit-model bases FilterWrapper, FilterProcessor (parameterised by the
# transposed direct form the product carries) and FilterParameterSmoothing; header templates.
add_library(eg_wrappers INTERFACE)
target_sources(eg_wrappers INTERFACE
  ${CMAKE_CURRENT_LIST_DIR}/FilterWrapper.h
  ${CMAKE_CURRENT_LIST_DIR}/FilterProcessor.h
  ${CMAKE_CURRENT_LIST_DIR}/FilterParameterSmoothing.h)
target_include_directories(eg_wrappers INTERFACE ${PROJECT_SOURCE_DIR})
target_link_libraries(eg_wrappers INTERFACE eg_directforms)

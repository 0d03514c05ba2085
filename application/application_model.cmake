# Solvane's parameter model, product record, programs, program bank and parameter index maps.
add_library(application_model STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ApplicationInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Parameter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParameterIndexMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgramBank.cpp)
target_include_directories(application_model PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(application_model PUBLIC foundation dsp)

# Earlier generation: direct form I and II filters and the DC blocker.
add_library(eg_directforms STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DFI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DFII.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DCFilter.cpp)
target_include_directories(eg_directforms PUBLIC ${PROJECT_SOURCE_DIR})

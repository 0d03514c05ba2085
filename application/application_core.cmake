# Solvane's application core (events, work buffers, program selection, bank files) and its parameter table.
add_library(application_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AudioApplication.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BankFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SolvaneParameters.cpp)
target_include_directories(application_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(application_core PUBLIC application_model vst24)

# Earlier generation: closed-form bilinear transform of orders 0 to 5.
add_library(eg_bilinear STATIC
  ${CMAKE_CURRENT_LIST_DIR}/BilinearTransform.cpp)
target_include_directories(eg_bilinear PUBLIC ${PROJECT_SOURCE_DIR})

# Earlier generation: the VST effect shell with its parameter objects and
# programs, on the suite's VST 2.4 layer. A later shell revision is a library
# of its own that replaces this one whole.
add_library(eg_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/VSTParameter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VSTProgram.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VSTWrapper.cpp)
target_include_directories(eg_shell PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(eg_shell PUBLIC vst24)

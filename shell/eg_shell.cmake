# Earlier generation: the VST effect shell with its parameter objects and
# programs, on the suite's VST 2.4 layer. eg_shell_common is what the shell's
# first form (eg_shell) and Quillon's revision (ql_shell) share; the two forms
# carry one class name, VSTWrapper: never link both into one program.
add_library(eg_shell_common STATIC
  ${CMAKE_CURRENT_LIST_DIR}/VSTParameter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VSTProgram.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VSTEffectShell.cpp)
target_include_directories(eg_shell_common PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(eg_shell_common PUBLIC vst24)

add_library(eg_shell INTERFACE)
target_sources(eg_shell INTERFACE ${CMAKE_CURRENT_LIST_DIR}/VSTWrapper.h)
target_link_libraries(eg_shell INTERFACE eg_shell_common)

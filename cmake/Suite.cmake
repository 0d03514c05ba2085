# Helpers shared by every area of the build.

# Adds every immediate sub-folder of the current source folder that has a CMakeLists.txt.
function(suite_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# suite_add_gtest(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable, registered with CTest test by test.
function(suite_add_gtest name)
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY} DISCOVERY_TIMEOUT 60)
endfunction()

# suite_add_benchmark(<name> SOURCES <files...> LIBS <targets...>)
function(suite_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# The body of every area folder's CMakeLists.txt: includes the folder's own *.cmake
# fragments (one per library, so several people can add libraries to one folder
# without touching a shared file), then adds its sub-folders.
macro(suite_area)
  file(GLOB _suite_fragments ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT _suite_fragments)
  foreach(_suite_fragment ${_suite_fragments})
    include(${_suite_fragment})
  endforeach()
  suite_add_subfolders()
endmacro()

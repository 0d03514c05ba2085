# Helpers shared by every area of the build.

set(SUITE_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
# Every product plug-in lands in its own folder below this one: plugins/<name>/<name>.so
# with plugins/<name>/resources/ beside it. Test plug-ins go below test-plugins/ instead.
set(SUITE_PLUGIN_DIR ${CMAKE_BINARY_DIR}/plugins)
set(SUITE_TEST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/test-plugins)
# Builds every plug-in (suite_add_plugin adds each to it).
add_custom_target(plugins)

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

# Google Test's header and the standard headers most tests include, compiled once for every
# test (a test build spends about a third of its time reading them otherwise). A test whose
# flags differ from the shared ones (its own definitions do not count) still builds: the
# compiler then reads the headers as usual.
# The tests' own code is optimised less than the libraries and plug-ins they test, which keep
# the build type's level: it compiles in half the time.
# A unit of four test files includes them, so GCC takes their file-local fixtures for a header's
# (-Wsubobject-linkage): not a fault here.
set(SUITE_TEST_OPTIONS $<$<CONFIG:Release>:-O1> -Wno-subobject-linkage)
function(_suite_reuse_test_header name)
  if(NOT TARGET suite_test_header)
    add_executable(suite_test_header ${SUITE_CMAKE_DIR}/TestHeader.cpp)
    target_link_libraries(suite_test_header PRIVATE GTest::gtest)
    target_compile_options(suite_test_header PRIVATE ${SUITE_TEST_OPTIONS})
    target_precompile_headers(suite_test_header PRIVATE
      <gtest/gtest.h> <algorithm> <atomic> <cmath> <cstdint> <cstring> <functional> <memory> <string>
      <thread> <vector>)
  endif()
  target_precompile_headers(${name} REUSE_FROM suite_test_header)
  target_compile_options(${name} PRIVATE ${SUITE_TEST_OPTIONS})
endfunction()

# suite_add_gtest(<name> [SEPARATE_UNITS] SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable, registered with CTest test by test. Its sources are compiled four
# to a unit (they build faster so), unless SEPARATE_UNITS: for tests whose files give file-local
# helpers the same names.
function(suite_add_gtest name)
  cmake_parse_arguments(ARG "SEPARATE_UNITS" "WORKING_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  _suite_reuse_test_header(${name})
  if(NOT ARG_SEPARATE_UNITS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 4)
  endif()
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

# suite_add_plugin(<name> SOURCES <files...> [LIBS <targets...>] [RESOURCES <files...>] [TEST]
#                  [VALIDATE_OPTIONS <vstvalidate options...>])
# Builds the VST 2.4 plug-in <name> as a MODULE library:
#   - output ${SUITE_PLUGIN_DIR}/<name>/<name>.so (with TEST: ${SUITE_TEST_PLUGIN_DIR}/...),
#     and a resources/ folder beside it into which the RESOURCES files are copied (the
#     editors find it through pluginResourcesPath() in platform/vst/PluginResources.h);
#     the editor images are generated: pass the product's list (platform/gui/artwork.cmake);
#     a module with RESOURCES (an editor) stays loaded once loaded (-z nodelete);
#   - links vst24 and compiles platform/vst/PluginEntry.cpp in, so the module exports
#     VSTPluginMain, which calls the createEffectInstance that SOURCES must define;
#   - hidden visibility, -Wl,--no-undefined (except in the fuzzing build) and a version script
#     that exports only VSTPluginMain; a CTest "<name>.exports" checks that with nm;
#   - the GUI kit's drawing libraries are opened when an editor first draws, not with the module
#     (platform/gui/DrawingLibraries.h); a CTest "<name>.libraries" checks that with objdump;
#   - a product plug-in (not TEST) also gets the CTest "<name>.vstvalidate": the validator
#     (tools/vstvalidate) at strictness 5 (2 in the sanitizer build), every test, with
#     VALIDATE_OPTIONS added (editors on a private X server).
# The custom target "plugins" builds every plug-in.
# Example:
#   suite_add_plugin(Zorvat SOURCES guitaramp/ZorvatEntry.cpp LIBS zorvat eg_shell
#                    RESOURCES ${ZORVAT_IMAGES})
function(suite_add_plugin name)
  cmake_parse_arguments(ARG "TEST" "" "SOURCES;LIBS;RESOURCES;VALIDATE_OPTIONS" ${ARGN})
  if(ARG_TEST)
    set(folder ${SUITE_TEST_PLUGIN_DIR}/${name})
  else()
    set(folder ${SUITE_PLUGIN_DIR}/${name})
  endif()
  set(version_script ${SUITE_CMAKE_DIR}/vst-plugin.map)
  add_library(${name} MODULE ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/platform/vst/PluginEntry.cpp)
  target_link_libraries(${name} PRIVATE vst24 ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${folder}
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${version_script})
  target_link_options(${name} PRIVATE -Wl,--version-script=${version_script})
  # In the fuzzing build the sanitizer and coverage runtimes come with the fuzz target that loads
  # the module (clang links them into executables only), so their symbols stay open there.
  if(NOT SUITE_FUZZ)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}/resources
    VERBATIM)
  if(ARG_RESOURCES)
    # A module with an editor brings in cairo, Pango and GLib, which cannot be unloaded cleanly
    # (cairo's pixel library leaks its start-up allocations at every unload): once loaded, the
    # module stays mapped until the process ends, whatever the host's dlclose.
    target_link_options(${name} PRIVATE -Wl,-z,nodelete)
    # Copied whenever the plug-in is built (only files that changed), after the generated
    # images are drawn, so a changed image reaches resources/ without a relink.
    add_custom_target(${name}.resources
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}/resources
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ARG_RESOURCES} ${folder}/resources/
      VERBATIM)
    if(TARGET artwork)
      add_dependencies(${name}.resources artwork)
    endif()
    add_dependencies(${name} ${name}.resources)
  endif()
  add_dependencies(plugins ${name})
  if(SUITE_BUILD_TESTS)
    add_test(NAME ${name}.exports
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DPLUGIN=$<TARGET_FILE:${name}>
              -P ${SUITE_CMAKE_DIR}/CheckPluginExports.cmake)
    add_test(NAME ${name}.libraries
      COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPLUGIN=$<TARGET_FILE:${name}>
              -P ${SUITE_CMAKE_DIR}/CheckPluginLibraries.cmake)
    if(NOT ARG_TEST)
      # The sanitizer build runs every test with smaller counts: there the point is what the
      # sanitizers see on each path, and its code runs many times slower.
      set(_strictness 5)
      if(SUITE_SANITIZE)
        set(_strictness 2)
      endif()
      add_test(NAME ${name}.vstvalidate COMMAND vstvalidate $<TARGET_FILE:${name}> --strictness ${_strictness}
               ${ARG_VALIDATE_OPTIONS})
      # Not on a developer's desktop: the editor test starts an X server of its own then.
      set_tests_properties(${name}.vstvalidate PROPERTIES LABELS vstvalidate TIMEOUT 900
                           ENVIRONMENT_MODIFICATION "DISPLAY=unset:")
    endif()
  endif()
endfunction()

# suite_precompute(<plugin> <effect library>)
# Construction results that depend only on constants, computed while the build runs (see
# src/utils/PrecomputedResults.h): builds <plugin, lower case>_precompute, the generator of
# tools/precompute/ linked with the effect library (which defines createEffectInstance), runs it
# and compiles the C++ file it writes as the object library <plugin, lower case>_precomputed,
# linked into the plug-in <plugin> (defined in the same folder); a test links it to build with the
# results as the plug-in does.
function(suite_precompute plugin effect)
  string(TOLOWER ${plugin} lower)
  add_executable(${lower}_precompute ${PROJECT_SOURCE_DIR}/tools/precompute/EffectPrecompute.cpp)
  target_link_libraries(${lower}_precompute PRIVATE ${effect} eg_precomputed)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${plugin}Precomputed.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${lower}_precompute ${output}
    DEPENDS ${lower}_precompute
    COMMENT "Computing ${plugin}'s construction results"
    VERBATIM)
  add_library(${lower}_precomputed OBJECT ${output})
  target_link_libraries(${lower}_precomputed PUBLIC eg_precomputed)
  target_link_libraries(${plugin} PRIVATE ${lower}_precomputed)
endfunction()

# suite_add_fuzzer(<name> SOURCES <files...> [LIBS <targets...>] [CORPUS <folder>] [RUNS <n>])
# A libFuzzer target (built only when SUITE_FUZZ is on) and its bounded CTest run "fuzz.<name>"
# (label "fuzz"): <n> inputs (default 100000) from the seed documents in CORPUS and a fixed random
# seed, with new inputs collected in a scratch folder of the build that each run empties first,
# so that the inputs tried are the same on every machine, however fast. A crash, a sanitizer
# report or a leak fails it; an input that takes 10 s counts as a hang. SOURCES define
# LLVMFuzzerTestOneInput.
function(suite_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS;RUNS" "SOURCES;LIBS" ${ARGN})
  if(NOT SUITE_FUZZ)
    return()
  endif()
  if(NOT ARG_RUNS)
    set(ARG_RUNS 100000)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  set(seeds "")
  if(ARG_CORPUS)
    set(seeds ${ARG_CORPUS})
  endif()
  add_test(NAME fuzz.${name}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
            bash -c "rm -rf '${work}' && mkdir -p '${work}' && exec \"$0\" -runs=${ARG_RUNS} -seed=1 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix='${work}/' '${work}' ${seeds}"
            $<TARGET_FILE:${name}>)
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()
if(SUITE_FUZZ)
  add_custom_target(fuzzers)
endif()

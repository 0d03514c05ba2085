# cmake -DNM=<nm> -DPLUGIN=<file.so> -P CheckPluginExports.cmake
# Fails unless VSTPluginMain is the only function the plug-in module exports.
execute_process(COMMAND ${NM} -D --defined-only ${PLUGIN}
                OUTPUT_VARIABLE symbols ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${PLUGIN}: ${errors}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(functions "")
foreach(line ${lines})
  # "<address> <type> <name>"; T/t text, W/w weak, i indirect functions.
  if(line MATCHES "^[0-9a-fA-F]* *([TtWwi]) (.+)$")
    list(APPEND functions "${CMAKE_MATCH_2}")
  endif()
endforeach()
if(NOT functions STREQUAL "VSTPluginMain")
  message(FATAL_ERROR "${PLUGIN} must export only the function VSTPluginMain; it exports: ${functions}")
endif()
message(STATUS "${PLUGIN} exports only VSTPluginMain")

# cmake -DOBJDUMP=<objdump> -DPLUGIN=<file.so> -P CheckPluginLibraries.cmake
# Fails when the plug-in module needs a drawing library (X11, cairo, Pango, GLib and GObject,
# fontconfig, FreeType, HarfBuzz) at load time: the editor opens them when it first draws, so
# that loading the module for a scan or for audio alone loads none of them.
execute_process(COMMAND ${OBJDUMP} -p ${PLUGIN}
                OUTPUT_VARIABLE headers ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${PLUGIN}: ${errors}")
endif()
string(REGEX MATCHALL "NEEDED +[^\n]+" entries "${headers}")
set(needed "")
set(drawing "")
foreach(entry ${entries})
  string(REGEX REPLACE "NEEDED +" "" library "${entry}")
  list(APPEND needed "${library}")
  if(library MATCHES "^lib(X11|xcb|cairo|pango|gobject|glib|gio|fontconfig|freetype|harfbuzz)")
    list(APPEND drawing "${library}")
  endif()
endforeach()
if(drawing)
  message(FATAL_ERROR "${PLUGIN} loads drawing libraries with the module: ${drawing}")
endif()
message(STATUS "${PLUGIN} needs only ${needed}")

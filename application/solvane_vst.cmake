# Solvane's VST 2.4 effect wrapper (host calls to the application, the application's events to the
# host, program and bank chunks) and the plug-in module Solvane.so.
add_library(solvane_vst STATIC ${CMAKE_CURRENT_LIST_DIR}/VSTPlugInWrapper.cpp)
target_include_directories(solvane_vst PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(solvane_vst PUBLIC application_core vst24)

# The module with its editor's images in resources/ beside it.
suite_add_plugin(Solvane SOURCES ${CMAKE_CURRENT_LIST_DIR}/SolvaneEntry.cpp LIBS solvane_vst solvane_application
                 RESOURCES ${SOLVANE_IMAGES})

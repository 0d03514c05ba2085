# guikit: our GUI kit for the editors. Views and controls drawn with cairo (text through
# Pango) into an image, shown in an X11 child window of the host's window; both API flavours
# the editors are written against (the frame-and-listener interfaces and AEffGUIEditor).
find_package(PkgConfig REQUIRED)
pkg_check_modules(GUIKIT_DEPS REQUIRED IMPORTED_TARGET cairo cairo-xlib pangocairo x11)

add_library(guikit STATIC
  ${CMAKE_CURRENT_LIST_DIR}/BitmapFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CBitmap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CControl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDrawContext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CFileSelector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Editors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PluginBundle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/X11Window.cpp)
target_include_directories(guikit PUBLIC ${PROJECT_SOURCE_DIR})

# The drawing libraries (platform/gui/DrawingLibraries.h): an executable links them; a plug-in
# module (a MODULE library) gets the forwarders that open them when the kit first draws, so that
# loading the module loads none of them.
add_library(guikit_drawing_linked STATIC ${CMAKE_CURRENT_LIST_DIR}/DrawingLibrariesLinked.cpp)
target_include_directories(guikit_drawing_linked PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(guikit_drawing_linked PUBLIC PkgConfig::GUIKIT_DEPS)
add_library(guikit_drawing_on_demand STATIC ${CMAKE_CURRENT_LIST_DIR}/DrawingLibraries.cpp)
target_include_directories(guikit_drawing_on_demand PUBLIC ${PROJECT_SOURCE_DIR} ${GUIKIT_DEPS_INCLUDE_DIRS})
target_compile_options(guikit_drawing_on_demand PUBLIC ${GUIKIT_DEPS_CFLAGS_OTHER})
target_link_libraries(guikit_drawing_on_demand PUBLIC ${CMAKE_DL_LIBS})
# TYPE is the type of the target being linked, whichever library brought guikit to it.
target_link_libraries(guikit PUBLIC vst24
  "$<IF:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,MODULE_LIBRARY>,guikit_drawing_on_demand,guikit_drawing_linked>")

# Linked into the executables that draw (tests, tools): tells LeakSanitizer which
# allocations of the font and drawing libraries live as long as the process.
add_library(guikit_leak_suppressions OBJECT ${CMAKE_CURRENT_LIST_DIR}/LeakSuppressions.cpp)

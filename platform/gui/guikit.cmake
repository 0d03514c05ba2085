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
target_link_libraries(guikit PUBLIC vst24 PkgConfig::GUIKIT_DEPS)

# Linked into the executables that draw (tests, tools): tells LeakSanitizer which
# allocations of the font and drawing libraries live as long as the process.
add_library(guikit_leak_suppressions OBJECT ${CMAKE_CURRENT_LIST_DIR}/LeakSuppressions.cpp)

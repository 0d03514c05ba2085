# vst24: the suite's VST 2.4 layer (effect record, effect and editor bases, the guarded
# host boundary, text bounding, FTZ/DAZ guard, resources lookup). PluginEntry.cpp is not
# part of it: suite_add_plugin compiles it into each plug-in module.
add_library(vst24 STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AudioEffect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AudioEffectX.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AEffEditor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VstText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PluginResources.cpp)
target_include_directories(vst24 PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vst24 PUBLIC ${CMAKE_DL_LIBS})

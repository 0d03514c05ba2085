# Kestrin: its channel engine, its effect (on the oversampler revision with
# setOversamplingFactor and the later TDFII, never the shell's), the plug-in module, and the
# memory tracer for debugging builds. Nothing in the plug-in calls the tracer, and the module
# exports VSTPluginMain alone, so a debugging build links pd_memorytracer itself.
add_library(pd_kestrin_channel STATIC ${CMAKE_CURRENT_LIST_DIR}/KSTN.cpp)
target_include_directories(pd_kestrin_channel PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pd_kestrin_channel PUBLIC pd_kestrin_circuits pd_shared eg_mathutils)

add_library(pd_kestrin_effect STATIC ${CMAKE_CURRENT_LIST_DIR}/VST_KSTN.cpp)
target_include_directories(pd_kestrin_effect PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pd_kestrin_effect PUBLIC pd_kestrin_editor pd_kestrin_channel eg_channel_pair pd_pedal_effect vst24)

add_library(pd_memorytracer STATIC ${CMAKE_CURRENT_LIST_DIR}/MemoryTracer.cpp)
target_include_directories(pd_memorytracer PUBLIC ${PROJECT_SOURCE_DIR})

# The module carries the effect with its editor and the editor's images in resources/.
suite_add_plugin(Kestrin LIBS pd_kestrin_effect RESOURCES ${KESTRIN_IMAGES})

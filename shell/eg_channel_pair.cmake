# The two oversampled channel engines of an effect on the shell and its audio block (modes, input
# gain, flush-to-zero, recovery from non-finite output), shared by Zorvat, Ferrick, Dovrel and
# Kestrin (header only).
add_library(eg_channel_pair INTERFACE)
target_sources(eg_channel_pair INTERFACE
  ${CMAKE_CURRENT_LIST_DIR}/OversampledChannelPair.h
  ${CMAKE_CURRENT_LIST_DIR}/PluginMode.h)
target_include_directories(eg_channel_pair INTERFACE ${PROJECT_SOURCE_DIR})
target_link_libraries(eg_channel_pair INTERFACE eg_oversampling_factor eg_mathutils vst24)

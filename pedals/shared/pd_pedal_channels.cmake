# The two oversampled channel engines of a pedal effect and its audio block (modes, input gain,
# flush-to-zero, recovery from non-finite output), shared by Ferrick and Kestrin (header only).
add_library(pd_pedal_channels INTERFACE)
target_sources(pd_pedal_channels INTERFACE ${CMAKE_CURRENT_LIST_DIR}/PedalChannels.h)
target_include_directories(pd_pedal_channels INTERFACE ${PROJECT_SOURCE_DIR})
target_link_libraries(pd_pedal_channels INTERFACE eg_oversampling_factor eg_mathutils vst24)

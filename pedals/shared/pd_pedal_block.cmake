# The audio block of the pedal effects (modes, input gain, oversampled engines, recovery from
# non-finite output), shared by Ferrick and Kestrin (header only).
add_library(pd_pedal_block INTERFACE)
target_sources(pd_pedal_block INTERFACE ${CMAKE_CURRENT_LIST_DIR}/PedalBlock.h)
target_include_directories(pd_pedal_block INTERFACE ${PROJECT_SOURCE_DIR})

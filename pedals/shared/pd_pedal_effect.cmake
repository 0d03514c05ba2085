# What Kestrin's and Dovrel's effects share: identity texts, the mode word and its bypass rule,
# the Oversampling rule and the program name shown to the host.
add_library(pd_pedal_effect STATIC ${CMAKE_CURRENT_LIST_DIR}/PedalEffect.cpp)
target_include_directories(pd_pedal_effect PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pd_pedal_effect PUBLIC eg_channel_pair vst24)

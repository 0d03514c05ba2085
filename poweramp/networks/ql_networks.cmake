# The power amplifier's two linear circuit models, each realised as a cascade of digital sections
# by the power amplifier's factorizer revision: the volume, presence, depth and feedback network
# and the loudspeaker's resonance.
add_library(ql_networks STATIC
  ${CMAKE_CURRENT_LIST_DIR}/QLLNLinearizedPowerAmp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QLLNSpeakerResonanceFilter.cpp)
target_include_directories(ql_networks PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(ql_networks PUBLIC ql_factorizer eg_wrappers)

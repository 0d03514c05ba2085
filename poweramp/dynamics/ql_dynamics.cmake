# The power amplifier's dynamics: one-pole envelope followers (smoothing and peak) and the
# compressor family whose level detector follows decibels with separate attack and release.
add_library(ql_dynamics STATIC
  ${CMAKE_CURRENT_LIST_DIR}/EnvelopeDetectors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Compressors.cpp)
target_include_directories(ql_dynamics PUBLIC ${PROJECT_SOURCE_DIR})

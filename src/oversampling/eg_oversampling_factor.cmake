# Earlier generation: the revision of the per-sample oversampler that changes its own factor
# (setOversamplingFactor) and checks its arguments, carried by the products on the oversampled
# channel pair (shell/OversampledChannelPair.h). It shares the class name HBOversampler with
# eg_oversampling: never link both into one program.
add_library(eg_oversampling_factor INTERFACE)
target_sources(eg_oversampling_factor INTERFACE ${CMAKE_CURRENT_LIST_DIR}/factor/HBOversampler.h)
target_include_directories(eg_oversampling_factor INTERFACE ${PROJECT_SOURCE_DIR})
target_link_libraries(eg_oversampling_factor INTERFACE eg_halfband eg_assert)

# Earlier generation: the polyphase half-band filters (eg_halfband) and the
# per-sample oversampler template over them (eg_oversampling). A later
# oversampler revision is a library of its own beside eg_oversampling that
# links the same eg_halfband.
add_library(eg_halfband STATIC ${CMAKE_CURRENT_LIST_DIR}/HalfBandFilter.cpp)
target_include_directories(eg_halfband PUBLIC ${PROJECT_SOURCE_DIR})

add_library(eg_oversampling INTERFACE)
target_sources(eg_oversampling INTERFACE ${CMAKE_CURRENT_LIST_DIR}/HBOversampler.h)
target_link_libraries(eg_oversampling INTERFACE eg_halfband)

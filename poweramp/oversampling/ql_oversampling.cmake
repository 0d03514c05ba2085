# The power amplifier's revision of the half-band oversampler: the polyphase half-band filter on
# blocks (both paths side by side in SSE2 registers, with a portable form) and the block
# oversampler template over it. It uses no CHalfBandFilter, and its HBOversampler shares its name
# with eg_oversampling's and eg_oversampling_factor's: never link two of them into one program.
add_library(ql_oversampling STATIC ${CMAKE_CURRENT_LIST_DIR}/PolyphaseFilter.cpp)
target_sources(ql_oversampling PRIVATE ${CMAKE_CURRENT_LIST_DIR}/HBOversampler.h)
target_include_directories(ql_oversampling PUBLIC ${PROJECT_SOURCE_DIR})

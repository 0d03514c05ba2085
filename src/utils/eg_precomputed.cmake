# Results of construction steps that depend only on constants, computed while the plug-in is built
# (tools/precompute/) and compiled into it; the steps ask for them before they compute.
add_library(eg_precomputed STATIC ${CMAKE_CURRENT_LIST_DIR}/PrecomputedResults.cpp)
target_include_directories(eg_precomputed PUBLIC ${PROJECT_SOURCE_DIR})

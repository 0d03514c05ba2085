# The power amplifier's pentode stages: the Newton solver of the four node equations, the idle and
# cut-off points, the range searches and the cubic transfer tables over the input voltage (shared
# process-wide between stages of the same shipped tube and components).
add_library(ql_pentode_stages STATIC ${CMAKE_CURRENT_LIST_DIR}/PentodeStage.cpp)
target_include_directories(ql_pentode_stages PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(ql_pentode_stages PUBLIC ql_pentodes eg_interpolation eg_directforms eg_precomputed)

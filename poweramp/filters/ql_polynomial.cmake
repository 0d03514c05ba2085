# The power amplifier's revision of Polynomial: roots as value arrays, sorted by
# ArrayUtils::Sorting::BubbleSort. It runs on the earlier generation's unchanged root finder and
# shares its class name with eg_polynomial: never link both into one program.
add_library(ql_polynomial STATIC ${CMAKE_CURRENT_LIST_DIR}/Polynomial.cpp)
target_sources(ql_polynomial PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ArrayUtils.h)
target_include_directories(ql_polynomial PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(ql_polynomial PUBLIC eg_rootfinder)

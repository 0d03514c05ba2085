# The power amplifier's revision of the filter sections (history length per section, a plain
# first-order section under the extended one) and of the section transform (any order, optional
# dewarping). Shares its class names with eg_sections: never link both into one program.
add_library(ql_sections STATIC ${CMAKE_CURRENT_LIST_DIR}/FilterSections.cpp)
target_include_directories(ql_sections PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(ql_sections PUBLIC ql_polynomial ql_dewarpers)

# The power amplifier's revision of the pole-zero factorizer (block processing, cross-fade on a
# change of structure, optional dewarping), a header template mixed into its circuit models.
# Shares its class name with eg_factorizer: never link both into one program.
add_library(ql_factorizer INTERFACE)
target_sources(ql_factorizer INTERFACE ${CMAKE_CURRENT_LIST_DIR}/FilterFactorizer.h)
target_include_directories(ql_factorizer INTERFACE ${PROJECT_SOURCE_DIR})
target_link_libraries(ql_factorizer INTERFACE ql_sections ql_polynomial)

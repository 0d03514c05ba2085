# Earlier generation: the pole-zero factorizer with its update and state transfer, a header
# template mixed into circuit models (Quillon carries a revision of this library instead).
add_library(eg_factorizer INTERFACE)
target_sources(eg_factorizer INTERFACE ${CMAKE_CURRENT_LIST_DIR}/FilterFactorizer.h)
target_include_directories(eg_factorizer INTERFACE ${PROJECT_SOURCE_DIR})
target_link_libraries(eg_factorizer INTERFACE eg_sections eg_polynomial)

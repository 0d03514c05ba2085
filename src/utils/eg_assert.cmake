# Assertions that name a logical source instead of a machine path (header only).
add_library(eg_assert INTERFACE)
target_sources(eg_assert INTERFACE ${CMAKE_CURRENT_LIST_DIR}/SourceAssert.h)
target_include_directories(eg_assert INTERFACE ${PROJECT_SOURCE_DIR})

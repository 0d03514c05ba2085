# Potentiometer tapers and range limits of the circuit models (header only).
add_library(eg_mathutils INTERFACE)
target_sources(eg_mathutils INTERFACE ${CMAKE_CURRENT_LIST_DIR}/MathUtils.h)
target_include_directories(eg_mathutils INTERFACE ${PROJECT_SOURCE_DIR})
target_link_libraries(eg_mathutils INTERFACE eg_assert)

# Earlier generation: transposed direct form II that takes its coefficients on
# every call. Kept apart from the other direct forms because some products
# carry a later TDFII of the same name that stores its coefficients.
add_library(eg_tdfii STATIC ${CMAKE_CURRENT_LIST_DIR}/TDFII.cpp)
target_include_directories(eg_tdfii PUBLIC ${PROJECT_SOURCE_DIR})

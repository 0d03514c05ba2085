# The later transposed direct form II that stores its coefficients (Kestrin's and Dovrel's
# revision). Never linked together with the shell's TDFII.
add_library(pd_tdfii STATIC ${CMAKE_CURRENT_LIST_DIR}/tdfii/TDFII.cpp)
target_include_directories(pd_tdfii PUBLIC ${PROJECT_SOURCE_DIR})

# Earlier generation: triode plate- and grid-current models and the shared
# tube compositeModel.
add_library(eg_triode STATIC ${CMAKE_CURRENT_LIST_DIR}/TriodeModel.cpp)
target_include_directories(eg_triode PUBLIC ${PROJECT_SOURCE_DIR})

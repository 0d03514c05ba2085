# The power amplifier's pentode current models (Koren plate and screen, Zoelzer grid, Duncan plate)
# and its six output tubes, constant-initialised globals.
add_library(ql_pentodes STATIC ${CMAKE_CURRENT_LIST_DIR}/PentodeModels.cpp)
target_include_directories(ql_pentodes PUBLIC ${PROJECT_SOURCE_DIR})

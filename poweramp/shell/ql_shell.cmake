# Quillon's revision of the earlier generation's effect shell: the host's float and double blocks
# converted into double buffers of the shell's own and handed to the product's processSound. It
# shares eg_shell_common with the first form and its class name VSTWrapper with eg_shell: never
# link both into one program.
add_library(ql_shell STATIC ${CMAKE_CURRENT_LIST_DIR}/VSTWrapper.cpp)
target_include_directories(ql_shell PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(ql_shell PUBLIC eg_shell_common)

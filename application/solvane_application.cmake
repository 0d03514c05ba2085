# Solvane's application: parameter dispatch and the audio chain over the equaliser sections, the tube stage
# and the oversampler, and the editor it builds.
add_library(solvane_application STATIC ${CMAKE_CURRENT_LIST_DIR}/SolvaneApplication.cpp)
target_include_directories(solvane_application PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(solvane_application PUBLIC application_core equaliser_sections equaliser_srpp editor_shell)

# Solvane's application: parameter dispatch and the audio chain over the equaliser sections, the tube stage
# and the oversampler (header only until the sections are built: it is a template over their types).
add_library(solvane_application INTERFACE)
target_link_libraries(solvane_application INTERFACE application_core equaliser_srpp)

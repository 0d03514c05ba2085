# Quillon, the power amplifier: its effect on the shell revision (the power-amplifier network, the
# pentode pair in the block oversampler, the supply sag, the speaker resonance and the meters of
# both channels) and the plug-in module. Every library it carries is the power amplifier's revision
# (ql_*), never the earlier generation's sections, polynomial, factorizer, shell or oversampler.
add_library(ql_effect STATIC ${CMAKE_CURRENT_LIST_DIR}/VST_QLLN.cpp)
target_include_directories(ql_effect PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(ql_effect PUBLIC quillon_editor ql_shell ql_networks ql_pentode_pair ql_oversampling ql_dynamics
                                       eg_directforms eg_mathutils vst24)

# The module carries the effect with its editor and the editor's images in resources/.
suite_add_plugin(Quillon LIBS ql_effect RESOURCES ${QUILLON_IMAGES})
# Its pentode stages' range searches and tables and its pairs' charge, computed while the build runs.
suite_precompute(Quillon ql_effect)

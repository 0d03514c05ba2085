# The section processors alone and together against LSP's 16-band parametric equaliser.
if(TARGET equaliser_sections AND TARGET vsthost_loader)
  suite_add_benchmark(equaliser_sections_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/SectionsBench.cpp
                      LIBS equaliser_sections vsthost_loader)
endif()

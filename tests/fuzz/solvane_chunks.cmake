# Random and mutated chunks through effSetChunk on the built Solvane module, as program and as bank:
# a refused chunk changes nothing, an accepted one leaves a state that writes a chunk reading back to
# itself, and the audio stays finite.
suite_add_fuzzer(solvane_chunk_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SolvaneChunkFuzzer.cpp
  LIBS vsthost_loader
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/solvane_chunks
  RUNS 16000)
if(TARGET solvane_chunk_fuzzer)
  target_compile_definitions(solvane_chunk_fuzzer PRIVATE SOLVANE_PLUGIN="$<TARGET_FILE:Solvane>")
  add_dependencies(solvane_chunk_fuzzer Solvane)
endif()

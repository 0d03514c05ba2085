# effSetChunk of a plug-in module built in this tree on arbitrary bytes (SetChunkFuzzer.cpp): one
# fuzz target per module, set_chunk_<plug-in>. A plug-in with chunks is registered here with
# suite_add_chunk_fuzzer(<its target>).
function(suite_add_chunk_fuzzer plugin)
  suite_add_fuzzer(set_chunk_${plugin}
    SOURCES ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/SetChunkFuzzer.cpp
    LIBS vsthost_loader
    CORPUS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/corpus/set_chunk
    RUNS 80000)
  if(TARGET set_chunk_${plugin})
    target_compile_definitions(set_chunk_${plugin} PRIVATE FUZZ_PLUGIN="$<TARGET_FILE:${plugin}>")
    add_dependencies(set_chunk_${plugin} ${plugin})
  endif()
endfunction()

suite_add_chunk_fuzzer(Ferrick)
suite_add_chunk_fuzzer(Kestrin)

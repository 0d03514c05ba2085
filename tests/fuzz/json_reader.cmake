# The JSON reader on arbitrary bytes: whatever it accepts writes back to a text that reads
# back to the same text.
suite_add_fuzzer(json_reader_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/JsonReaderFuzzer.cpp
  LIBS foundation
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/json
  RUNS 500000)

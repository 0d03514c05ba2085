# Solvane's program and bank readers on arbitrary bytes: no crash, a rejected document leaves
# the bank or program exactly as it was, and an accepted one holds usable values and writes a
# document that reads back to the same text.
suite_add_fuzzer(program_bank_reader_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProgramBankReaderFuzzer.cpp
  LIBS application_model
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/program_bank
  RUNS 40000)

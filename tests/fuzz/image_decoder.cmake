# The editors' image decoder (PNG and BMP by content) on arbitrary bytes: it refuses or
# gives an image within the size limits that writes and reads back unchanged in size.
suite_add_fuzzer(image_decoder_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageDecoderFuzzer.cpp
  LIBS guikit
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/images
  RUNS 500000)

# How the parameter side hands its changes to the audio side without a lock (header only):
# ChangeCombiner applies the changes any thread requests one application at a time, and
# SequencedRecord publishes a setter's derived values for the audio thread to read whole.
add_library(eg_thread_handoff INTERFACE)
target_sources(eg_thread_handoff INTERFACE
  ${CMAKE_CURRENT_LIST_DIR}/ChangeCombiner.h
  ${CMAKE_CURRENT_LIST_DIR}/SequencedRecord.h)
target_include_directories(eg_thread_handoff INTERFACE ${PROJECT_SOURCE_DIR})

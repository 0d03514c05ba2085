# Solvane's foundation library: every .cpp of this folder.
file(GLOB _foundation_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
if(_foundation_sources)
  add_library(foundation STATIC ${_foundation_sources})
  target_include_directories(foundation PUBLIC ${PROJECT_SOURCE_DIR})
  find_package(Threads REQUIRED)
  target_link_libraries(foundation PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
endif()

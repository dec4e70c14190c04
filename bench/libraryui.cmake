# The library's photo grid at 10,000 photographs: scrolling frames and a new
# visible list.
orvel_bench(libraryui_bench ${CMAKE_CURRENT_LIST_DIR}/libraryui_bench.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TempDir.cpp DEPS OrvelVideo_libraryui)

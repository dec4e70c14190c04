# The photo window's film strip scrolling a long series, and the film
# browser's filter over a large preset list.
orvel_bench(photowindow_bench ${CMAKE_CURRENT_LIST_DIR}/photowindow_bench.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TempDir.cpp DEPS OrvelVideo_photoui)

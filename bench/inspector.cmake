# The photo inspector column refreshing after one slider step.
orvel_bench(inspector_bench ${CMAKE_CURRENT_LIST_DIR}/inspector_bench.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TempDir.cpp DEPS OrvelVideo_photoui)

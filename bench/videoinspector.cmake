# The Films tab's correction inspector: building it, and bringing every open
# panel up to date when the active clip changes.
orvel_bench(videoinspector_bench ${CMAKE_CURRENT_LIST_DIR}/videoinspector_bench.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TempDir.cpp DEPS OrvelVideo_videoui)

# The film look stages (grain, film profile, print transform) on the default OpenCL device.
orvel_bench(film_bench ${CMAKE_CURRENT_LIST_DIR}/film_bench.cpp DEPS OrvelVideo_render)

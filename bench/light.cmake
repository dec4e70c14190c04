# The light stages: defringe, halation, bloom and optical distortion.
orvel_bench(light_bench ${CMAKE_CURRENT_LIST_DIR}/light_bench.cpp DEPS OrvelVideo_render)

# Render engine set-up and GPU primitives on the default OpenCL device.
orvel_bench(engine_bench ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp DEPS OrvelVideo_render)

# The camera input conversion of video frames on the default OpenCL device.
orvel_bench(camera_input_bench ${CMAKE_CURRENT_LIST_DIR}/camera_input_bench.cpp DEPS OrvelVideo_media OrvelVideo_render)

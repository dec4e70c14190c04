# The camera input conversion of video frames on the default OpenCL device.
orvel_bench(media_bench ${CMAKE_CURRENT_LIST_DIR}/media_bench.cpp DEPS OrvelVideo_media OrvelVideo_render)

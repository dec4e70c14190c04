# Photograph export after the render: resampling, conversion, encoding,
# metadata and the atomic write of a full-size picture.
orvel_bench(export_bench ${CMAKE_CURRENT_LIST_DIR}/export_bench.cpp DEPS OrvelVideo_render)

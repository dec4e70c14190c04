# The whole render pipeline (photographs and a video frame) on the default
# OpenCL device, with the example recipes of orvel-render-file.
orvel_bench(pipeline_bench ${CMAKE_CURRENT_LIST_DIR}/pipeline_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render-file/RenderFile.cpp DEPS OrvelVideo_render)

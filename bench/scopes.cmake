# The scopes of the Films tab: a frame on the device reduced, read back and
# measured into the histogram and the waveform image.
orvel_bench(scopes_bench ${CMAKE_CURRENT_LIST_DIR}/scopes_bench.cpp DEPS OrvelVideo_videoui OrvelVideo_player)

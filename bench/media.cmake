# Clip inspection of 3840 x 2160 movies written at start-up by the
# test-movie maker: a poster frame, the eight contact frames, and the same
# from the contact-frame cache.
include(${CMAKE_SOURCE_DIR}/tests/support/TestMovies.cmake)
orvel_bench(media_bench ${CMAKE_CURRENT_LIST_DIR}/media_bench.cpp DEPS OrvelVideo_media orvel_test_movies)

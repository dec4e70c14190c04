# The segment frame source over whole movies: demuxing, decoding, seeking
# and the conversion to R'G'B'; clip inspection over the same movies. Seeds
# come from fuzz_frames_seeds, which writes small movies with the test-movie
# maker.
set(ORVEL_FUZZ_CORPUS_DIR ${CMAKE_BINARY_DIR}/fuzz-corpus)
add_executable(fuzz_frames_seeds ${CMAKE_CURRENT_LIST_DIR}/frames/seeds.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestMovie.cpp)
target_link_libraries(fuzz_frames_seeds PRIVATE orvel_options OrvelVideo_media PkgConfig::FFMPEG)
add_custom_command(OUTPUT ${ORVEL_FUZZ_CORPUS_DIR}/frames.stamp
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:fuzz_frames_seeds> ${ORVEL_FUZZ_CORPUS_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${ORVEL_FUZZ_CORPUS_DIR}/frames.stamp
  DEPENDS fuzz_frames_seeds
  COMMENT "Seed corpus of the frame fuzz target" VERBATIM)
add_custom_target(fuzz_frames_corpus DEPENDS ${ORVEL_FUZZ_CORPUS_DIR}/frames.stamp)

orvel_fuzz(fuzz_segment_frames ${CMAKE_CURRENT_LIST_DIR}/frames/segment_frames.cpp DEPS OrvelVideo_media)
add_dependencies(fuzz_segment_frames fuzz_frames_corpus)
orvel_fuzz(fuzz_clip_inspection ${CMAKE_CURRENT_LIST_DIR}/frames/clip_inspection.cpp DEPS OrvelVideo_media)
add_dependencies(fuzz_clip_inspection fuzz_frames_corpus)

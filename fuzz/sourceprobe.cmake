# Fuzz target of the header-only source probe.
set(probe_seeds ${CMAKE_BINARY_DIR}/fuzz-corpus/fuzz_source_probe)
file(MAKE_DIRECTORY ${probe_seeds})
file(WRITE ${probe_seeds}/notes.txt "no picture here")
# The photograph seeds (a JPEG, a PNG, a HEIF, a DNG LibRaw reads) come from
# fuzz_photos_seeds.
orvel_fuzz(fuzz_source_probe ${CMAKE_CURRENT_LIST_DIR}/sourceprobe/source_probe.cpp MAX_LEN 262144 RSS_LIMIT_MB 7168
  CORPUS fuzz_photos_seeds_corpus DEPS OrvelVideo_render)

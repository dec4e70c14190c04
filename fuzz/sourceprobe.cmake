# Fuzz target of the header-only source probe, seeded with a JPEG header.
set(probe_seeds ${CMAKE_BINARY_DIR}/fuzz-corpus/fuzz_source_probe)
file(MAKE_DIRECTORY ${probe_seeds})
file(WRITE ${probe_seeds}/notes.txt "no picture here")
orvel_fuzz(fuzz_source_probe ${CMAKE_CURRENT_LIST_DIR}/sourceprobe/source_probe.cpp DEPS OrvelVideo_render)

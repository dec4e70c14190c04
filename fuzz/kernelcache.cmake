# Fuzz target of the program binary cache's reader: an entry file as the
# cache opens it, from seeds that fuzz_kernelcache_seeds writes into
# ${ORVEL_FUZZ_CORPUS_DIR}/fuzz_program_binary_entry/. The header is 88 bytes;
# a few kilobytes of binary after it reach every check.
orvel_fuzz_seeds(fuzz_kernelcache_seeds ${CMAKE_CURRENT_LIST_DIR}/kernelcache/seeds.cpp DEPS OrvelCore)
orvel_fuzz(fuzz_program_binary_entry ${CMAKE_CURRENT_LIST_DIR}/kernelcache/program_binary_entry.cpp
  MAX_LEN 16384 CORPUS fuzz_kernelcache_seeds_corpus DEPS OrvelCore)

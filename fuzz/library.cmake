# Fuzz target of the photo library's preferences file, with a seed corpus of
# a fresh, a full and a damaged file written here.
set(library_seeds ${CMAKE_BINARY_DIR}/fuzz-corpus/fuzz_library_preferences)
file(MAKE_DIRECTORY ${library_seeds})
file(WRITE ${library_seeds}/fresh.json
  "{\"version\":1,\"favorites\":[],\"recent\":[],\"ratings\":{},\"sort\":\"Name A–Z\",\"fileFilter\":\"All Images\",\"ratingFilter\":-1}")
file(WRITE ${library_seeds}/full.json
  "{\"version\":1,\"favorites\":[\"/a\",\"\"],\"recent\":[\"/b\"],\"ratings\":{\"/a/x.jpg\":3,\"/a/y.jpg\":9},\"sort\":\"Highest Rated\",\"fileFilter\":\"RAW\",\"ratingFilter\":2,\"lastFolder\":\"/a\"}")
file(WRITE ${library_seeds}/damaged.json "{\"version\":2,\"favorites\":[1],\"ratings\":[]")
# The records need nothing of the library's Qt side: the target takes their
# one source file.
orvel_fuzz(fuzz_library_preferences ${CMAKE_CURRENT_LIST_DIR}/library/library_preferences.cpp DEPS OrvelCore)
target_sources(fuzz_library_preferences PRIVATE ${CMAKE_SOURCE_DIR}/OrvelVideo/library/LibraryRecords.cpp)

# Fuzz target of the photo export preferences file, read through its store.
# The file is refused above 64 KB, so longer inputs add nothing.
orvel_fuzz(fuzz_export_preferences ${CMAKE_CURRENT_LIST_DIR}/batchexport/export_preferences.cpp
  MAX_LEN 70000 DEPS OrvelVideo_batchexport)

# Quitting a first run while its previews still compile their OpenCL
# programs: the application saves, ends without waiting for them, and can be
# started again at once. The programs compile for minutes on a busy machine
# before the fix; the time limit is that of a start, a save and a quit.
add_test(NAME app_quits_during_first_renders
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/process/app_quits_during_first_renders.sh $<TARGET_FILE:orvel-video>
          "${ORVEL_DISPLAY_NAME}")
# It finds its windows by their title, like app_starts_and_quits.
set_tests_properties(app_quits_during_first_renders PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77
  RESOURCE_LOCK x11_keyboard_focus)

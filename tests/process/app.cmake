# The application binary starts on a real X display, shows its titled main
# window and ends cleanly when asked to terminate.
add_test(NAME app_starts_and_quits
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/process/app_starts_and_quits.sh $<TARGET_FILE:orvel-video> "${ORVEL_DISPLAY_NAME}")
# It finds the window by its title, so no window test may show one of the same
# title on the display meanwhile.
set_tests_properties(app_starts_and_quits PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77 RESOURCE_LOCK x11_keyboard_focus)

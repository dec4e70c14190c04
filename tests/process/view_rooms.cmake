# The views keep to their rooms (cmake/CheckViewIncludes.cmake): no view room
# includes another workspace's views, and none includes the render engine or
# its pipeline. The check reads the sources only; nothing is built for it.
add_test(NAME view_rooms
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/CheckViewIncludes.cmake)
set_tests_properties(view_rooms PROPERTIES TIMEOUT 60)
# The check itself, on small trees of its own: it names every kind of
# crossing and passes what the rooms allow.
add_test(NAME view_rooms_check
  COMMAND ${CMAKE_COMMAND} -DCHECK=${CMAKE_SOURCE_DIR}/cmake/CheckViewIncludes.cmake
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/view-rooms -P ${CMAKE_SOURCE_DIR}/cmake/CheckViewIncludesTest.cmake)
set_tests_properties(view_rooms_check PROPERTIES TIMEOUT 60)

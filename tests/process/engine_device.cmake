# The OpenCL device is chosen once per process, so its choice is tested in
# processes of their own: ORVEL_OPENCL_DEVICE picks a device by its position, and a
# request that matches no device leaves the engine without one.
add_executable(engine_device_check ${CMAKE_CURRENT_LIST_DIR}/engine_device_check.cpp)
target_link_libraries(engine_device_check PRIVATE orvel_options OrvelVideo_render)
add_dependencies(engine_device_check orvel_resources)

add_test(NAME engine_device_by_position COMMAND engine_device_check)
set_tests_properties(engine_device_by_position PROPERTIES TIMEOUT 120
  ENVIRONMENT "ORVEL_OPENCL_DEVICE=0"
  PASS_REGULAR_EXPRESSION "engine ready on "
  FAIL_REGULAR_EXPRESSION "required")
add_test(NAME engine_device_unmatched COMMAND engine_device_check)
set_tests_properties(engine_device_unmatched PROPERTIES TIMEOUT 120
  ENVIRONMENT "ORVEL_OPENCL_DEVICE=no device is called this"
  PASS_REGULAR_EXPRESSION "An OpenCL device is required\\."
  FAIL_REGULAR_EXPRESSION "engine ready")

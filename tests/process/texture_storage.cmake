# Textures live in OpenCL images or in plain buffers (ORVEL_OPENCL_TEXTURES,
# see OrvelCore/gpu/Gpu.h). The suites above run with the device's default
# storage; the programs that run kernels run once more with the other
# storage, so that both stay tested on this machine's device.
set(orvel_other_texture_storage images)
foreach(program core_gpu_tests core_damage_tests core_overscan_tests core_tables_tests video_render_tests)
  orvel_program_tests(${program}_${orvel_other_texture_storage} ${program} TIMEOUT 600
    ENVIRONMENT QT_QPA_PLATFORM=offscreen ORVEL_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}
    ORVEL_KERNEL_CACHE_DIR=${CMAKE_BINARY_DIR}/kernel-cache ORVEL_OPENCL_TEXTURES=${orvel_other_texture_storage})
endforeach()

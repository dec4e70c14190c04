# The first picture of a new process: orvel-render-file started afresh, with
# the kernel caches emptied (cold) or kept from the run before (warm); and
# each kernel builder alone, for the time a cold start's parts take.
orvel_bench(coldstart_bench ${CMAKE_CURRENT_LIST_DIR}/coldstart_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render-file/RenderFile.cpp DEPS OrvelVideo_render)
add_dependencies(coldstart_bench orvel-render-file orvel-kernel-builder)
target_compile_definitions(coldstart_bench PRIVATE ORVEL_RENDER_FILE_TOOL="$<TARGET_FILE:orvel-render-file>"
  ORVEL_KERNEL_BUILDER_TOOL="$<TARGET_FILE:orvel-kernel-builder>")

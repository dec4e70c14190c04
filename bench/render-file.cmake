# orvel-render-file: a photograph or a video frame through the whole pipeline
# into a file, with the driver's metrics (a development tool; the golden-image
# tests compile the same RenderFile.cpp).
add_executable(orvel-render-file ${CMAKE_CURRENT_LIST_DIR}/render-file/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render-file/RenderFile.cpp)
target_link_libraries(orvel-render-file PRIVATE orvel_options OrvelVideo_render)
set_target_properties(orvel-render-file PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_dependencies(orvel-render-file orvel_resources)
add_dependencies(orvel-render-file orvel-kernel-builder)

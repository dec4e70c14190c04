# Shared build settings and the helpers that turn folders into targets.

add_library(orvel_options INTERFACE)
target_compile_options(orvel_options INTERFACE
  -Wall -Wextra
  # Results of the float maths must not depend on the compiler contracting a*b+c.
  -ffp-contract=off)
if(ORVEL_WERROR)
  target_compile_options(orvel_options INTERFACE -Werror)
endif()
if(ORVEL_SANITIZE)
  target_compile_options(orvel_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(orvel_options INTERFACE -fsanitize=address,undefined)
  # The sanitizer's defaults for this project's programs (see the file).
  target_sources(orvel_options INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${CMAKE_SOURCE_DIR}/cmake/AsanDefaultOptions.cpp>)
endif()
target_include_directories(orvel_options INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)

# orvel_module(<target> [QT] DEPS <libs...>)
# A static library made of every .cpp under the calling folder. QT turns on
# Qt's code generators (moc, uic, rcc) for the target.
function(orvel_module target)
  cmake_parse_arguments(ARG "QT" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  set(cpp_sources ${sources})
  list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
  if(NOT cpp_sources)
    # A folder that holds only headers so far still makes a library to link.
    set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${placeholder} "// no sources yet\n")
    list(APPEND sources ${placeholder})
  endif()
  add_library(${target} STATIC ${sources})
  target_link_libraries(${target} PUBLIC orvel_options ${ARG_DEPS})
  if(ARG_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
  endif()
endfunction()

# orvel_subdirectories(): add every direct sub-folder that has a CMakeLists.txt.
function(orvel_subdirectories)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

if(ORVEL_BUILD_FUZZ)
  # libFuzzer needs coverage from the libraries the targets link (the readers
  # live in OrvelCore), not only from the targets themselves.
  target_compile_options(orvel_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(orvel_options INTERFACE -fsanitize=address,undefined)
endif()

# libFuzzer targets, one per fuzz/<name>_fuzz.cpp, each linked with the host library built with
# coverage instrumentation. Configure with clang, -DTIKORA_FUZZ=ON and -DTIKORA_SANITIZE=ON
# (scripts/fuzz.sh does this).
option(TIKORA_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(NOT TIKORA_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TIKORA_FUZZ needs clang (libFuzzer)")
endif()

pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)

target_compile_options(tikora_host PRIVATE -fsanitize=fuzzer-no-link)

# What the fuzzers check their output with: the strict archive reader of the tests.
add_library(tikora_fuzz_support STATIC ${CMAKE_SOURCE_DIR}/host/tests/support/zip_reader.cpp)
target_include_directories(tikora_fuzz_support PUBLIC ${CMAKE_SOURCE_DIR}/host/tests)
target_link_libraries(tikora_fuzz_support PUBLIC ZLIB::ZLIB)

file(GLOB TIKORA_FUZZERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
foreach(src IN LISTS TIKORA_FUZZERS)
  get_filename_component(target ${src} NAME_WE)
  add_executable(${target} ${src})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${target} PRIVATE tikora_host tikora_fuzz_support PkgConfig::LIBXML2)
endforeach()

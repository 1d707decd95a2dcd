# The host's tests cross-built for Windows, run under Wine by scripts/build-windows.sh.
# GoogleTest is built here from Debian's sources (there is no MinGW package of it).
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(t gtest gtest_main gmock gmock_main)
  # Its own code is not held to this project's warnings.
  get_target_property(_opts ${t} COMPILE_OPTIONS)
  if(_opts)
    list(REMOVE_ITEM _opts -Werror)
    set_target_properties(${t} PROPERTIES COMPILE_OPTIONS "${_opts}")
  endif()
endforeach()

include(cmake/test_programs.cmake)

# The support pieces that need no Linux facility.
add_library(tikora_test_support STATIC
  ${CMAKE_SOURCE_DIR}/host/tests/support/api_server.cpp
  ${CMAKE_SOURCE_DIR}/host/tests/support/docx_fixtures.cpp
  ${CMAKE_SOURCE_DIR}/host/tests/support/faulty_files.cpp
  ${CMAKE_SOURCE_DIR}/host/tests/support/temp_dir.cpp
  ${CMAKE_SOURCE_DIR}/host/tests/support/test_context.cpp
  ${CMAKE_SOURCE_DIR}/host/tests/support/zip_reader.cpp)
target_include_directories(tikora_test_support PUBLIC ${CMAKE_SOURCE_DIR}/host/tests)
target_link_libraries(tikora_test_support PUBLIC tikora_host gtest gmock)
# Wine sees the build machine's root as drive Z:.
target_compile_definitions(tikora_test_support PUBLIC "TIKORA_SOURCE_DIR=\"Z:${CMAKE_SOURCE_DIR}\"")

# The unit tests that run on both systems. The others stay on Linux: they use its users, processes
# and descriptors, its environment of folders and stand-in shell scripts, or check the documents
# with Linux's own tools (unzip, xmllint, LibreOffice).
set(TIKORA_PORTABLE_UNIT_TESTS
  docx/markup_test docx/doc_test json/json_test base/lifetime_test base/pages_test base/patterns_test
  base/request_record_test text/utf8_test text/base64_test)
set(_unit)
foreach(t IN LISTS TIKORA_PORTABLE_UNIT_TESTS)
  list(APPEND _unit ${CMAKE_SOURCE_DIR}/host/${t}.cpp)
endforeach()
# Tests of the Windows platform layer itself, with a child program that records its arguments.
add_executable(tikora_args_recorder ${CMAKE_SOURCE_DIR}/host/tests/windows/tools/args_recorder.cpp)
target_link_options(tikora_args_recorder PRIVATE -municode)
file(GLOB _windows_unit CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/tests/windows/*.cpp)
add_executable(tikora_unit_tests ${_unit} ${_windows_unit})
target_link_libraries(tikora_unit_tests PRIVATE tikora_test_support gtest_main)
add_dependencies(tikora_unit_tests tikora_args_recorder)
target_compile_definitions(tikora_unit_tests PRIVATE
  "TIKORA_ARGS_RECORDER=\"Z:$<TARGET_FILE:tikora_args_recorder>\"")
target_compile_definitions(tikora_unit_tests PRIVATE
  "TIKORA_MAIN_JS=\"${TIKORA_MAIN_JS_LIST}\"" "TIKORA_MAIN_CSS=\"${TIKORA_MAIN_CSS_LIST}\"")

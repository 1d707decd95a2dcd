find_package(GTest REQUIRED)
include(GoogleTest)

include(cmake/test_programs.cmake)

# A stand-in child that lists the descriptors it inherited.
add_executable(tikora_fd_lister ${CMAKE_SOURCE_DIR}/host/tests/tools/fd_lister.cpp)

file(GLOB TIKORA_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/tests/support/*.cpp)
add_library(tikora_test_support STATIC ${TIKORA_TEST_SUPPORT})
target_include_directories(tikora_test_support PUBLIC ${CMAKE_SOURCE_DIR}/host/tests)
# OpenSSL for the tests' HTTPS site alone.
find_package(OpenSSL REQUIRED)
target_link_libraries(tikora_test_support PUBLIC tikora_host GTest::gtest GTest::gmock OpenSSL::SSL OpenSSL::Crypto)
target_compile_definitions(tikora_test_support PUBLIC
  "TIKORA_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\""
  "TIKORA_PROGRAM=\"$<TARGET_FILE:tikora>\""
  "TIKORA_OTHER_VERSION_PROGRAM=\"$<TARGET_FILE:tikora_other_version>\""
  "TIKORA_FD_LISTER=\"$<TARGET_FILE:tikora_fd_lister>\""
  "TIKORA_OTHER_SITE_PROGRAM=\"$<TARGET_FILE:tikora_other_site>\"" "TIKORA_OTHER_SITE=\"${TIKORA_OTHER_SITE}\"")
add_dependencies(tikora_test_support tikora_fd_lister)

# Unit and in-process API tests, beside the code they test: each case runs in a process of its
# own, in parallel.
file(GLOB TIKORA_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/*/*_test.cpp)
add_executable(tikora_unit_tests ${TIKORA_UNIT_TESTS})
target_link_libraries(tikora_unit_tests PRIVATE tikora_test_support GTest::gtest_main)
gtest_discover_tests(tikora_unit_tests DISCOVERY_TIMEOUT 60)

# Tests that start the real program use the fixed port. Where network namespaces can be made
# (as root) each runs in one of its own, with its own 127.0.0.1:47925, and they run side by side;
# elsewhere they take turns through a lock on the port.
file(GLOB TIKORA_PROCESS_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/tests/process/*.cpp)
add_executable(tikora_process_tests ${TIKORA_PROCESS_TESTS})
target_link_libraries(tikora_process_tests PRIVATE tikora_test_support GTest::gtest_main)
add_dependencies(tikora_process_tests tikora tikora_other_version tikora_other_site)
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/netns.sh true RESULT_VARIABLE _own_network OUTPUT_QUIET ERROR_QUIET)
if(_own_network EQUAL 0)
  set_property(TARGET tikora_process_tests PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/netns.sh)
  # They are the slow ones (most wait on the program's own timers): start them first.
  gtest_discover_tests(tikora_process_tests DISCOVERY_TIMEOUT 60 PROPERTIES COST 1000)
else()
  gtest_discover_tests(tikora_process_tests DISCOVERY_TIMEOUT 60 PROPERTIES RESOURCE_LOCK port47925)
endif()

# The embedding unit test joins the main page again from the same lists.
target_compile_definitions(tikora_unit_tests PRIVATE
  "TIKORA_MAIN_JS=\"${TIKORA_MAIN_JS_LIST}\"" "TIKORA_MAIN_CSS=\"${TIKORA_MAIN_CSS_LIST}\"")

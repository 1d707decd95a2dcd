find_package(GTest REQUIRED)
include(GoogleTest)

# A build of another version, for the hand-over between instances.
tikora_program(tikora_other_version VERSION "1.0.1" SITE "${TIKORA_SITE_URL}")
# The program of the browser tests: its site is their local HTTPS server, trusted through the
# test CA that e2e/run.js writes before the tests start.
tikora_program(tikora_testsite VERSION "1.0.0" SITE "https://127.0.0.1:47981" CA "${CMAKE_BINARY_DIR}/test-site/ca.pem")

file(GLOB TIKORA_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/tests/support/*.cpp)
add_library(tikora_test_support STATIC ${TIKORA_TEST_SUPPORT})
target_include_directories(tikora_test_support PUBLIC ${CMAKE_SOURCE_DIR}/host/tests)
target_link_libraries(tikora_test_support PUBLIC tikora_host GTest::gtest GTest::gmock)
target_compile_definitions(tikora_test_support PUBLIC
  "TIKORA_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\""
  "TIKORA_PROGRAM=\"$<TARGET_FILE:tikora>\""
  "TIKORA_OTHER_VERSION_PROGRAM=\"$<TARGET_FILE:tikora_other_version>\"")

# Unit and in-process API tests: each case runs in a process of its own, in parallel.
file(GLOB TIKORA_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/tests/unit/*.cpp)
add_executable(tikora_unit_tests ${TIKORA_UNIT_TESTS})
target_link_libraries(tikora_unit_tests PRIVATE tikora_test_support GTest::gtest_main)
gtest_discover_tests(tikora_unit_tests DISCOVERY_TIMEOUT 60)

# Tests that start the real program share the fixed port, so they take a lock on it.
file(GLOB TIKORA_PROCESS_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/tests/process/*.cpp)
add_executable(tikora_process_tests ${TIKORA_PROCESS_TESTS})
target_link_libraries(tikora_process_tests PRIVATE tikora_test_support GTest::gtest_main)
add_dependencies(tikora_process_tests tikora tikora_other_version)
gtest_discover_tests(tikora_process_tests DISCOVERY_TIMEOUT 60 PROPERTIES RESOURCE_LOCK port47925)

# The embedding unit test joins the main page again from the same lists.
target_compile_definitions(tikora_unit_tests PRIVATE
  "TIKORA_MAIN_JS=\"${TIKORA_MAIN_JS_LIST}\"" "TIKORA_MAIN_CSS=\"${TIKORA_MAIN_CSS_LIST}\"")

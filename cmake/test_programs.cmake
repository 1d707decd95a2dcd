# The program's other identities that the tests start, on both systems.
# A build of another version, for the hand-over between instances.
tikora_program(tikora_other_version VERSION "1.0.1" SITE "${TIKORA_SITE_URL}")
# The program of the browser tests: its site is their local HTTPS server, trusted through the
# test CA that the tests write before they start (a program under Wine sees the build machine's
# root as drive Z:).
if(WIN32)
  set(_ca "Z:${CMAKE_BINARY_DIR}/test-site/ca.pem")
else()
  set(_ca "${CMAKE_BINARY_DIR}/test-site/ca.pem")
endif()
tikora_program(tikora_testsite VERSION "1.0.0" SITE "https://127.0.0.1:47981" CA "${_ca}")
# A build for another maker's site, pages and all. Its own embedded texts stand first on the
# link line, so the library's copy for the default site is never linked in.
set(TIKORA_OTHER_SITE "https://other-maker.test/apps")
tikora_program(tikora_other_site VERSION "1.0.0" SITE "${TIKORA_OTHER_SITE}")
tikora_embed(${CMAKE_BINARY_DIR}/generated/embedded-other-site.cpp SITE "${TIKORA_OTHER_SITE}")
target_sources(tikora_other_site PRIVATE ${CMAKE_BINARY_DIR}/generated/embedded-other-site.cpp)

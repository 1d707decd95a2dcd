# The recording stand-ins the Windows tests place inside the Wine prefix (build/windows/standins):
#   msedge.exe    the browser: records its command line, loads the address like a window, and
#                 writes a file where a headless print run is asked to
#   opener.exe    whatever opens an address, a file or a folder, and the file manager
#   trust-ca.exe  adds a test certificate authority to the machine's and the user's root stores
set(_standins ${CMAKE_SOURCE_DIR}/packaging/windows/standins)
add_library(tikora_standin_record STATIC ${_standins}/record.cpp)
target_link_libraries(tikora_standin_record PUBLIC shell32)
foreach(name IN ITEMS msedge opener trust-ca)
  string(REPLACE "-" "_" target tikora_standin_${name})
  add_executable(${target} ${_standins}/${name}.cpp)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/standins)
  # wmain as the entry point: the command line arrives as UTF-16.
  target_link_options(${target} PRIVATE -municode)
  target_link_libraries(${target} PRIVATE tikora_standin_record)
endforeach()
target_link_libraries(tikora_standin_msedge PRIVATE ws2_32)
target_link_libraries(tikora_standin_trust_ca PRIVATE crypt32)

# The program with the local test site (tests/lib/site.js) as its maker's site and no certificate
# file of its own: its site check trusts what the system's store trusts, as on a teacher's computer.
tikora_program(tikora_localsite VERSION "${TIKORA_VERSION}" SITE "https://127.0.0.1:47981")

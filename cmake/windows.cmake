# Dependencies of the Windows cross build, from the folder scripts/build-windows.sh fills:
#   deps/httplib/httplib.h   the whole single header from Debian's source package, its patches applied
#   deps/json/nlohmann       a link to the JSON library's headers (and nothing else of /usr/include)
# zlib comes from Debian's MinGW package, found through the toolchain's root.
set(TIKORA_WIN_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH "Folder holding the cross build's headers")
if(NOT EXISTS "${TIKORA_WIN_DEPS}/httplib/httplib.h" OR NOT EXISTS "${TIKORA_WIN_DEPS}/json/nlohmann/json.hpp")
  message(FATAL_ERROR "The Windows build's headers are missing from ${TIKORA_WIN_DEPS}: run scripts/build-windows.sh")
endif()

# Windows 10 and later; every system call the program makes takes UTF-16 (the W functions).
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX WIN32_LEAN_AND_MEAN)
# libstdc++, libgcc and winpthread linked in: each program is one .exe with no DLLs beside it.
add_link_options(-static -static-libgcc -static-libstdc++)
# The release carries no symbols: half the size of the download.
add_link_options($<$<CONFIG:Release>:-s>)

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

add_library(tikora_httplib INTERFACE)
target_include_directories(tikora_httplib SYSTEM INTERFACE "${TIKORA_WIN_DEPS}/httplib")
# As in Debian's build, no compression (the pages go over the loopback); no TLS: the one HTTPS
# call goes through the system.
target_link_libraries(tikora_httplib INTERFACE ws2_32)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${TIKORA_WIN_DEPS}/json")

# The program's icon, drawn from the logo as the installer's is, and its version resource.
enable_language(RC)
set(TIKORA_ICON "${CMAKE_BINARY_DIR}/packaging/windows/tikora.ico")
add_custom_command(OUTPUT "${TIKORA_ICON}"
  COMMAND convert "${CMAKE_SOURCE_DIR}/web/logo.png" -filter Lanczos
    -define icon:auto-resize=256,128,64,48,40,32,24,20,16 "${TIKORA_ICON}"
  DEPENDS "${CMAKE_SOURCE_DIR}/web/logo.png" VERBATIM)
string(REPLACE "." "," TIKORA_VERSION_COMMAS "${TIKORA_VERSION}")
set(TIKORA_WINDOWS_RC "${CMAKE_BINARY_DIR}/packaging/windows/tikora.rc")
configure_file("${CMAKE_SOURCE_DIR}/packaging/windows/tikora.rc.in" "${TIKORA_WINDOWS_RC}" @ONLY)
set_source_files_properties("${TIKORA_WINDOWS_RC}" PROPERTIES OBJECT_DEPENDS "${TIKORA_ICON}")

# The system libraries of the platform layer.
set(TIKORA_WINDOWS_LIBS ws2_32 winhttp crypt32 iphlpapi bcrypt advapi32 shell32 ole32 user32)

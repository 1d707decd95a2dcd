# The host: one library of everything but main, and the program built from it.
file(GLOB TIKORA_APP_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/host/app/*.cpp
  ${CMAKE_SOURCE_DIR}/host/base/*.cpp
  ${CMAKE_SOURCE_DIR}/host/stored/*.cpp
  ${CMAKE_SOURCE_DIR}/host/state/*.cpp
  ${CMAKE_SOURCE_DIR}/host/json/*.cpp
  ${CMAKE_SOURCE_DIR}/host/news/*.cpp
  ${CMAKE_SOURCE_DIR}/host/docx/*.cpp
  ${CMAKE_SOURCE_DIR}/host/text/*.cpp
  ${CMAKE_SOURCE_DIR}/host/print/*.cpp
  ${CMAKE_SOURCE_DIR}/host/exports/*.cpp)
# Each folder's tests stand beside its code.
list(FILTER TIKORA_APP_SOURCES EXCLUDE REGEX "_test\\.cpp$")
# The platform layer: whole files per system, and folders.cpp for both.
if(WIN32)
  file(GLOB TIKORA_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/platform/windows*.cpp)
else()
  file(GLOB TIKORA_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/platform/linux*.cpp)
endif()

list(APPEND TIKORA_PLATFORM_SOURCES ${CMAKE_SOURCE_DIR}/host/platform/folders.cpp)
add_library(tikora_host STATIC ${TIKORA_APP_SOURCES} ${TIKORA_PLATFORM_SOURCES})
target_include_directories(tikora_host PUBLIC ${CMAKE_SOURCE_DIR}/host)
target_link_libraries(tikora_host PUBLIC tikora_embedded tikora_httplib
  nlohmann_json::nlohmann_json ZLIB::ZLIB Threads::Threads)
if(WIN32)
  target_link_libraries(tikora_host PUBLIC ${TIKORA_WINDOWS_LIBS})
else()
  # libcurl's header only: the program loads the library when it first goes to the site.
  target_include_directories(tikora_host SYSTEM PRIVATE $<TARGET_PROPERTY:PkgConfig::CURL,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(tikora_host PUBLIC ${CMAKE_DL_LIBS})
endif()

# tikora_program(name VERSION v SITE url [CA path]): the program with one identity.
function(tikora_program name)
  cmake_parse_arguments(P "" "VERSION;SITE;CA" "" ${ARGN})
  add_executable(${name} ${CMAKE_SOURCE_DIR}/host/main.cpp)
  if(WIN32)
    # A window program: no console opens beside it when it starts from the Start menu.
    target_link_options(${name} PRIVATE -mwindows)
    target_sources(${name} PRIVATE "${TIKORA_WINDOWS_RC}")
  endif()
  target_link_libraries(${name} PRIVATE tikora_host)
  target_compile_definitions(${name} PRIVATE "TIKORA_VERSION=\"${P_VERSION}\"" "TIKORA_SITE_URL=\"${P_SITE}\"")
  if(P_CA)
    target_compile_definitions(${name} PRIVATE "TIKORA_SITE_CA=\"${P_CA}\"")
  endif()
endfunction()

tikora_program(tikora VERSION "${TIKORA_VERSION}" SITE "${TIKORA_SITE_URL}")

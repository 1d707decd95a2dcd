# Compiles the files under web/ into the binary byte for byte, as generated sources.
set(TIKORA_WEB_FILES
  mainPage:main.html
  kitPage:kit.html
  coreScript:core.js
  baseHtml:base.html
  baseCss:base.css
  baseJs:base.js
  sigHtml:sig.html
  emblemPng:emblem.png
  logoPng:logo.png
)
set(_embed_out ${CMAKE_BINARY_DIR}/generated/embedded.cpp)
set(_embed_deps)
set(_embed_args)
foreach(entry IN LISTS TIKORA_WEB_FILES)
  string(REPLACE ":" ";" pair ${entry})
  list(GET pair 1 file)
  list(APPEND _embed_deps ${CMAKE_SOURCE_DIR}/web/${file})
endforeach()
string(REPLACE ";" "," _embed_list "${TIKORA_WEB_FILES}")
add_custom_command(
  OUTPUT ${_embed_out}
  COMMAND ${CMAKE_COMMAND} -DWEB_DIR=${CMAKE_SOURCE_DIR}/web -DOUT=${_embed_out}
          "-DENTRIES=${_embed_list}" -P ${CMAKE_SOURCE_DIR}/scripts/embed.cmake
  DEPENDS ${_embed_deps} ${CMAKE_SOURCE_DIR}/scripts/embed.cmake
  COMMENT "Embedding web/ texts and images"
  VERBATIM)
add_library(tikora_embedded STATIC ${_embed_out})
target_include_directories(tikora_embedded PUBLIC ${CMAKE_SOURCE_DIR}/host)

# Compiles the files under web/ into the binary byte for byte, as generated sources.
set(TIKORA_WEB_FILES
  mainPage:main.html
  kitPage:kit.html
  coreScript:core.js
  xlsxScript:xlsx.js
  baseHtml:base.html
  baseCss:base.css
  baseJs:base.js
  sigHtml:sig.html
  emblemPng:emblem.png
  logoPng:logo.png
)
# The main page script, one file per tool under web/main/, joined in this order into the
# page's one script element; then the tools' stylesheets into its one style element. Every
# file's top-level code runs in this order, after Core and Base.
set(TIKORA_MAIN_JS
  frame.js fit.js sounds.js timer.js clock.js settings.js
  noise.js fullscreen.js keys.js wakelock.js lists.js queue.js groups.js import.js plan.js backup.js runstate.js
)
set(TIKORA_MAIN_CSS
  timer.css clock.css settings.css
  noise.css fullscreen.css lists.css queue.css import.css plan.css backup.css
)
set(_embed_out ${CMAKE_BINARY_DIR}/generated/embedded.cpp)
set(_embed_deps)
foreach(entry IN LISTS TIKORA_WEB_FILES)
  string(REPLACE ":" ";" pair ${entry})
  list(GET pair 1 file)
  list(APPEND _embed_deps ${CMAKE_SOURCE_DIR}/web/${file})
endforeach()
foreach(file IN LISTS TIKORA_MAIN_JS TIKORA_MAIN_CSS)
  list(APPEND _embed_deps ${CMAKE_SOURCE_DIR}/web/main/${file})
endforeach()
string(REPLACE ";" "," _embed_list "${TIKORA_WEB_FILES}")
string(REPLACE ";" "," TIKORA_MAIN_JS_LIST "${TIKORA_MAIN_JS}")
string(REPLACE ";" "," TIKORA_MAIN_CSS_LIST "${TIKORA_MAIN_CSS}")
# tikora_embed(out SITE url): writes the generated source `out` of the web files, with the
# maker's site address in the pages' texts set to `url`.
function(tikora_embed out)
  cmake_parse_arguments(E "" "SITE" "" ${ARGN})
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DWEB_DIR=${CMAKE_SOURCE_DIR}/web -DOUT=${out}
            "-DENTRIES=${_embed_list}" "-DMAIN_JS=${TIKORA_MAIN_JS_LIST}" "-DMAIN_CSS=${TIKORA_MAIN_CSS_LIST}"
            "-DSITE_URL=${E_SITE}" -P ${CMAKE_SOURCE_DIR}/scripts/embed.cmake
    DEPENDS ${_embed_deps} ${CMAKE_SOURCE_DIR}/scripts/embed.cmake
    COMMENT "Embedding web/ texts and images for ${E_SITE}"
    VERBATIM)
endfunction()
tikora_embed(${_embed_out} SITE "${TIKORA_SITE_URL}")
add_library(tikora_embedded STATIC ${_embed_out})
target_include_directories(tikora_embedded PUBLIC ${CMAKE_SOURCE_DIR}/host)

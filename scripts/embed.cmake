# cmake -DWEB_DIR=... -DOUT=... -DENTRIES=name:file,... [-DMAIN_JS=a.js,...] [-DMAIN_CSS=a.css,...]
#       [-DSITE_URL=https://...] -P embed.cmake
# Writes one C++ source holding every listed file as a byte array and a string_view over it.
# main.html is embedded joined: its marker line "// @join-scripts" becomes the files of MAIN_JS
# and "/* @join-styles */" the files of MAIN_CSS (all under web/main/), each file headed by a
# comment line naming it. Every other file is embedded exactly as it is, but for the site:
# the texts (every file but the images) name the maker's site as the files under web/ are
# written, https://tikora.example; with SITE_URL they name that site instead: the address
# itself becomes SITE_URL and the bare host name elsewhere becomes SITE_URL's host.
string(REPLACE "," ";" entries "${ENTRIES}")
string(REPLACE "," ";" main_js "${MAIN_JS}")
string(REPLACE "," ";" main_css "${MAIN_CSS}")

# The text of the files under web/main/, each after its heading and ending in a line feed.
function(join_parts out open close)
  set(text "")
  foreach(file IN LISTS ARGN)
    file(READ ${WEB_DIR}/main/${file} part)
    string(APPEND text "${open} ---- main/${file} ----${close}\n${part}")
    string(LENGTH "${part}" len)
    if(len GREATER 0)
      math(EXPR last "${len} - 1")
      string(SUBSTRING "${part}" ${last} 1 tail)
      if(NOT tail STREQUAL "\n")
        string(APPEND text "\n")
      endif()
    endif()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Replaces the one line that is exactly the marker; a missing or repeated marker stops the build.
function(replace_marker var marker with)
  set(text "${${var}}")
  string(FIND "${text}" "\n${marker}\n" at)
  string(FIND "${text}" "\n${marker}\n" again REVERSE)
  if(at EQUAL -1 OR NOT at EQUAL again)
    message(FATAL_ERROR "main.html must hold the line '${marker}' exactly once")
  endif()
  math(EXPR from "${at} + 1")
  string(LENGTH "${marker}\n" mlen)
  math(EXPR rest "${from} + ${mlen}")
  string(SUBSTRING "${text}" 0 ${from} head)
  string(SUBSTRING "${text}" ${rest} -1 tail)
  set(${var} "${head}${with}${tail}" PARENT_SCOPE)
endfunction()

set(written_site "https://tikora.example")
if(NOT DEFINED SITE_URL OR SITE_URL STREQUAL "")
  set(SITE_URL "${written_site}")
endif()
# The address goes into script strings and markup attributes as it is: only the characters of
# a plain https address, and no trailing slash (the home page is the address and a "/").
if(NOT SITE_URL MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~%/-]*[A-Za-z0-9._~%-])?$")
  message(FATAL_ERROR "TIKORA_SITE_URL must be an https address of letters, digits and . _ ~ % - / "
    "without a trailing slash, such as https://example.org or https://example.org/apps; it is '${SITE_URL}'")
endif()

# Puts the site address into the text held in var.
function(site_address var)
  string(REGEX REPLACE "^https://([^/:]+).*$" "\\1" host "${SITE_URL}")
  string(REGEX REPLACE "^https://([^/:]+).*$" "\\1" written_host "${written_site}")
  # The full address first, held aside so that the host replacement leaves it alone.
  set(aside "@@site-address@@")
  string(REPLACE "${written_site}" "${aside}" text "${${var}}")
  string(REPLACE "${written_host}" "${host}" text "${text}")
  string(REPLACE "${aside}" "${SITE_URL}" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

set(body "// Generated from web/ by scripts/embed.cmake; do not edit.\n#include \"base/embedded.h\"\n\nnamespace embedded {\n")
foreach(entry IN LISTS entries)
  string(REPLACE ":" ";" pair ${entry})
  list(GET pair 0 name)
  list(GET pair 1 file)
  set(src ${WEB_DIR}/${file})
  if(file STREQUAL "main.html")
    file(READ ${src} page)
    join_parts(scripts "//" "" ${main_js})
    join_parts(styles "/*" " */" ${main_css})
    replace_marker(page "// @join-scripts" "${scripts}")
    replace_marker(page "/* @join-styles */" "${styles}")
    set(src ${OUT}.main.html)
    file(WRITE ${src} "${page}")
  endif()
  if(NOT file MATCHES "[.]png$" AND NOT SITE_URL STREQUAL written_site)
    file(READ ${src} text)
    site_address(text)
    set(src ${OUT}.site.${file})
    file(WRITE ${src} "${text}")
  endif()
  file(READ ${src} hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # A trailing zero keeps the array non-empty for an empty file; it is not part of the view.
  string(APPEND body "static const unsigned char ${name}_bytes[] = {${bytes}0};\n")
  string(APPEND body "const std::string_view ${name}(reinterpret_cast<const char*>(${name}_bytes), ${size});\n")
endforeach()
string(APPEND body "}  // namespace embedded\n")
file(WRITE ${OUT}.new "${body}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)

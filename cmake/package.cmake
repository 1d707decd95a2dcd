# The Debian package (scripts/package.sh): the program, its menu entry, icons drawn from
# web/logo.png at build time, AppStream metadata and the Debian documentation files.
set(TIKORA_APP_ID "example.tikora.Tikora")
set(TIKORA_ICON_SIZES 16 22 24 32 48 64 128 256)
set(_pkg_out ${CMAKE_BINARY_DIR}/packaging)

string(REGEX REPLACE "^https://([^/:]+).*$" "\\1" _site_host "${TIKORA_SITE_URL}")
set(TIKORA_HOME_PAGE "${TIKORA_SITE_URL}/")
set(TIKORA_VENDOR Zorvek)
set(TIKORA_MAINTAINER "${TIKORA_VENDOR} <support@${_site_host}>")
# The maker's AppStream developer id: its site's host name in reverse (tikora.example: example.tikora).
string(REPLACE "." ";" _site_labels "${_site_host}")
list(REVERSE _site_labels)
list(JOIN _site_labels "." TIKORA_DEVELOPER_ID)
# Dated by SOURCE_DATE_EPOCH when it is set, so that a release build can be repeated exactly.
string(TIMESTAMP TIKORA_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP TIKORA_RELEASE_YEAR "%Y" UTC)
string(TIMESTAMP TIKORA_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)

configure_file(${CMAKE_SOURCE_DIR}/packaging/${TIKORA_APP_ID}.metainfo.xml
  ${_pkg_out}/${TIKORA_APP_ID}.metainfo.xml @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright ${_pkg_out}/copyright @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog ${_pkg_out}/changelog @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/tikora.1 ${_pkg_out}/tikora.1 @ONLY)

# Icons and the compressed documents are made only for packaging (target tikora_package_files),
# so the program builds without ImageMagick.
find_program(TIKORA_CONVERT NAMES convert DOC "ImageMagick's convert, for the package's icons")
set(_pkg_files)
foreach(doc IN ITEMS changelog tikora.1)
  list(APPEND _pkg_files ${_pkg_out}/${doc}.gz)
  add_custom_command(OUTPUT ${_pkg_out}/${doc}.gz
    COMMAND gzip -9 -n -c ${_pkg_out}/${doc} > ${_pkg_out}/${doc}.gz
    DEPENDS ${_pkg_out}/${doc}
    VERBATIM)
endforeach()
foreach(size IN LISTS TIKORA_ICON_SIZES)
  set(icon ${_pkg_out}/icons/${size}x${size}/apps/tikora.png)
  list(APPEND _pkg_files ${icon})
  if(TIKORA_CONVERT)
    set(make_icon ${TIKORA_CONVERT} ${CMAKE_SOURCE_DIR}/web/logo.png -filter Lanczos -resize ${size}x${size}
      -strip -define png:exclude-chunks=date,time ${icon})
  else()
    set(make_icon ${CMAKE_COMMAND} -E echo "ImageMagick's convert is needed for the package's icons" COMMAND false)
  endif()
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_pkg_out}/icons/${size}x${size}/apps
    COMMAND ${make_icon}
    DEPENDS ${CMAKE_SOURCE_DIR}/web/logo.png
    VERBATIM)
  install(FILES ${icon} DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(tikora_package_files DEPENDS ${_pkg_files})

install(TARGETS tikora RUNTIME DESTINATION bin)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${TIKORA_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${_pkg_out}/${TIKORA_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${_pkg_out}/copyright ${_pkg_out}/changelog.gz DESTINATION share/doc/tikora)
install(FILES ${_pkg_out}/tikora.1.gz DESTINATION share/man/man1)

# scripts/package.sh builds exactly what the package holds; installing needs no full build.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tikora)
set(CPACK_PACKAGE_VERSION "${TIKORA_VERSION}")
set(CPACK_PACKAGE_VENDOR ${TIKORA_VENDOR})
set(CPACK_PACKAGE_CONTACT "${TIKORA_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TIKORA_HOME_PAGE}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TIKORA_MAINTAINER}")
# CPack indents every line after the synopsis by one space itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "classroom screen: timer, clock, noise light, speaking queue
Tikora is a program for the screen at the front of a classroom, in Hebrew,
right to left. It shows a large countdown timer, a clock with the Hebrew and
Gregorian dates, a stopwatch, a noise traffic light driven by the
microphone, a speaking queue that calls pupils from saved name lists, and a
lesson plan that runs through timed segments and prints on an A4 sheet.
.
The program serves its pages on 127.0.0.1 and shows them in a Chromium-family
browser window in application mode. Classroom data stays in the user's
configuration folder.")
# The shared libraries actually linked, plus libcurl (loaded when the program first goes to the
# site, so no linked library names it; 7.85 brought CURLOPT_PROTOCOLS_STR, and Debian 13's
# libcurl4t64 provides libcurl4), what the program starts and the pages' fonts: only names
# Debian 12 and 13 both have (the program also finds Edge or Chrome on PATH if there).
# fonts-sawarabi-gothic (under 2 MB) brings the full-width ＋ and － of the timer's buttons.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0), chromium, xdg-utils, fonts-dejavu-core, culmus, fonts-noto-color-emoji, fonts-sawarabi-gothic")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)

# Where `cmake --install` puts the program and its desktop integration, and
# the Debian package built from that (scripts/package.sh runs cpack).
include(GNUInstallDirs)

install(TARGETS zax RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(NOT UNIX OR APPLE)
  return()
endif()

set(ZAX_PACKAGE zax)
set(ZAX_MAINTAINER "赵安心 <ax@zax.example>")
set(ZAX_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# The desktop entry, metainfo and theme icon share the application id: the
# metainfo's launchable names the desktop file, the desktop file the icon.
configure_file(${ZAX_PACKAGING_DIR}/${ZAX_APP_ID}.metainfo.xml.in
               ${CMAKE_CURRENT_BINARY_DIR}/${ZAX_APP_ID}.metainfo.xml @ONLY)
configure_file(${ZAX_PACKAGING_DIR}/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)

install(FILES ${ZAX_PACKAGING_DIR}/${ZAX_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${ZAX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
        FILES_MATCHING PATTERN "*.png")

# Manual page and changelog compressed the Debian way: best compression, no
# name or time stamp inside, so the package is the same on every build.
find_program(ZAX_GZIP gzip REQUIRED)
add_custom_command(OUTPUT zax.1.gz
  COMMAND ${ZAX_GZIP} -9n -c ${ZAX_PACKAGING_DIR}/zax.1 > zax.1.gz
  DEPENDS ${ZAX_PACKAGING_DIR}/zax.1 VERBATIM)
add_custom_command(OUTPUT changelog.gz
  COMMAND ${ZAX_GZIP} -9n -c ${CMAKE_CURRENT_BINARY_DIR}/changelog > changelog.gz
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog VERBATIM)
add_custom_target(zax_docs ALL DEPENDS zax.1.gz changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zax.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ZAX_PACKAGING_DIR}/zax.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME zax)
install(FILES ${ZAX_PACKAGING_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${ZAX_PACKAGE})

# ---- Debian package -------------------------------------------------------------
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ZAX_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "${ZAX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZAX_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The libraries the binary links (Qt 6 Widgets, D-Bus, libc...) as dpkg-shlibdeps
# finds them, after a face for Chinese: without one every text of the window is
# a box, so it is needed even where recommended packages are not installed.
# The Latin face of the design, and xdg-open for the web links, are wanted but
# not strictly needed.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk | fonts-wqy-microhei | fonts-arphic-uming")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shut down, restart or hibernate at a chosen moment")
# The synopsis comes first by itself; this is the extended description.
set(CPACK_PACKAGE_DESCRIPTION "ZAX定时关机 is a small desktop utility that shuts the computer down,
restarts it, hibernates it or logs off at a moment you pick: an absolute
date and minute, or a delay in hours and minutes. It has a Chinese
interface, a tray icon, a ten-second countdown before a timed shutdown,
quick power buttons, a live clock and a small calendar.

Power requests go to systemd-logind on the system D-Bus.")
include(CPack)

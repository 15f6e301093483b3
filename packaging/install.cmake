# Install rules by GNUInstallDirs and the Debian package, for lab machines.
# Installed, the program finds its interpreter in libexec/tarnwell and its
# test data in share/tarnwell/database, both relative to its own folder.

if(WIN32)
    return()
endif()

include(GNUInstallDirs)

set(TARNWELL_APP_ID org.tarnwell.Tarnwell)

file(RELATIVE_PATH tarnwell_libexec_from_bin
    ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBEXECDIR}/tarnwell)
file(RELATIVE_PATH tarnwell_data_from_bin
    ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/tarnwell/database)
target_compile_definitions(tarnwell_common_qt PRIVATE
    TARNWELL_LIBEXEC_FROM_BIN="${tarnwell_libexec_from_bin}"
    TARNWELL_DATA_FROM_BIN="${tarnwell_data_from_bin}")

install(TARGETS tarnwell tarnwell-judge RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/cli/tarnwell-judge.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(TARGETS tarnwell-cmd RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tarnwell)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/database/
    DESTINATION ${CMAKE_INSTALL_DATADIR}/tarnwell/database)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/${TARNWELL_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${TARNWELL_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The PNGs are drawn from the SVG once and kept beside it:
#   rsvg-convert -w N -h N tarnwell.svg -o tarnwell-N.png
install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/tarnwell.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    RENAME ${TARNWELL_APP_ID}.svg)
foreach(size 48 128)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/tarnwell-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME ${TARNWELL_APP_ID}.png)
endforeach()

# The package: what a lab machine needs to judge. gcc only recommends
# libc6-dev, and without it no <stdio.h> is found on a machine installed
# without recommends; the Qt runtime comes from dpkg-shlibdeps.
set(TARNWELL_MAINTAINER "Tarnwell maintainers <maintainers@tarnwell.invalid>"
    CACHE STRING "Maintainer named in the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwell)
set(CPACK_PACKAGE_VENDOR Tarnwell)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop judge for C programming exercises")
set(CPACK_PACKAGE_DESCRIPTION
    "Tarnwell compiles a student's C source with gcc, runs it on a built-in\n\
problem's test input under a time limit, compares its output with the\n\
expected output and shows the verdict, all on the student's own machine.\n\
A lab can lock the password and folders in /etc/xdg/Tarnwell/tarnwell.ini\n\
and collect results from a shared folder. tarnwell-judge judges without\n\
the window and grades a class from the collected results.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARNWELL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gcc, libc6-dev")
# TeX statements read better through pandoc; packages may bring C++ or
# Python 3 validators; grade --similar runs sim_c.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pandoc, g++, python3, similarity-tester")
include(CPack)

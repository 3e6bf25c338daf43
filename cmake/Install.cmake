# Installation, desktop integration and the Debian package.
#
#   bin/                          kestrova, kestrova-cli, kestrova-unit
#   share/kestrova/               head.hex (the program looks in the current folder first, then here)
#   share/kestrova/examples/      sample parts, demo picture and font for the virtual unit; never a fallback
#   share/applications/, share/icons/hicolor/, share/metainfo/, share/man/man1/
#   share/doc/kestrova/           README, screenshots, the examples' README, copyright, changelog.gz
#   lib/udev/rules.d/             the unit's latency and access rules
#   lib/systemd/user/             the nightly history job (kestrova-history.service and .timer) and the daily
#                                 photo change (kestrova-photos.service and .timer)
#
# `cpack` (or `make package`) builds kestrova_<version>_amd64.deb with everything under /usr.
include_guard(GLOBAL)

set(KESTROVA_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
    "Where the udev rules are installed: relative to the prefix, or absolute (/etc/udev/rules.d for a /usr/local install)")

set(kestrova_pkg_src ${CMAKE_SOURCE_DIR}/packaging)
set(kestrova_pkg_gen ${CMAKE_BINARY_DIR}/packaging)
set(kestrova_datadir ${CMAKE_INSTALL_DATADIR}/kestrova)
file(MAKE_DIRECTORY ${kestrova_pkg_gen})

# Programs; kestrova-cli installs itself (cli/CMakeLists.txt).
foreach(program kestrova kestrova-unit)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# The compiler's version notes (.comment, .note) are of no use in an installed program; Debian's strip takes them
# out too. Debug information stays for a plain install; the package strips it (CPACK_STRIP_FILES).
if(CMAKE_OBJCOPY)
  foreach(program kestrova kestrova-cli kestrova-unit)
    if(TARGET ${program})
      install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)")
    endif()
  endforeach()
endif()

# Data. Only head.hex is ever read from the data folder; the parts and the font are examples to copy.
install(FILES ${CMAKE_SOURCE_DIR}/data/head.hex DESTINATION ${kestrova_datadir})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/parts DESTINATION ${kestrova_datadir}/examples
        FILES_MATCHING PATTERN "*.bmp")
install(FILES ${CMAKE_SOURCE_DIR}/data/kelfont.fontbin DESTINATION ${kestrova_datadir}/examples)

# Desktop entry and metainfo under the program's component id, icon under the program's name.
set(KESTROVA_APP_ID io.kestrova.kestrova)
# The files that list the photo formats and the verbs are made from the tables (cli/ManualText.h).
function(kestrova_from_template name)
  add_custom_command(
    OUTPUT ${kestrova_pkg_gen}/${name}
    COMMAND kestrova-doc-lists ${kestrova_pkg_src}/${name}.in ${kestrova_pkg_gen}/${name}
    DEPENDS kestrova-doc-lists ${kestrova_pkg_src}/${name}.in
    VERBATIM)
endfunction()
foreach(listed ${KESTROVA_APP_ID}.desktop kestrova.1 kestrova-cli.1)
  kestrova_from_template(${listed})
endforeach()
add_custom_target(kestrova_desktop_entry ALL DEPENDS ${kestrova_pkg_gen}/${KESTROVA_APP_ID}.desktop)
install(FILES ${kestrova_pkg_gen}/${KESTROVA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${kestrova_pkg_src}/${KESTROVA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${kestrova_pkg_src}/kestrova.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# PNG sizes for menus and panels that do not draw SVG; rendered only where ImageMagick is installed.
find_program(KESTROVA_CONVERT NAMES convert DOC "ImageMagick convert, renders the PNG icon sizes")
if(KESTROVA_CONVERT)
  set(kestrova_pngs)
  foreach(size 16 32 48 64 128 256)
    math(EXPR density "72 * ${size} / 64") # the SVG is 64 px at 72 dpi
    set(png ${kestrova_pkg_gen}/icons/${size}/kestrova.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${kestrova_pkg_gen}/icons/${size}
      COMMAND ${KESTROVA_CONVERT} -background none -density ${density} ${kestrova_pkg_src}/kestrova.svg
              -resize ${size}x${size} -strip -depth 8 PNG32:${png}
      DEPENDS ${kestrova_pkg_src}/kestrova.svg
      VERBATIM)
    list(APPEND kestrova_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(kestrova_icons ALL DEPENDS ${kestrova_pngs})
endif()

# udev rules for this build's USB identity: udev compares the ids as four lower-case hex digits.
function(kestrova_udev_id value out)
  string(TOLOWER "${value}" id)
  string(REGEX REPLACE "^0x" "" id "${id}")
  if(NOT id MATCHES "^[0-9a-f][0-9a-f]?[0-9a-f]?[0-9a-f]?$")
    message(FATAL_ERROR "USB id '${value}' is not a 16-bit hexadecimal number such as 0x0403")
  endif()
  string(LENGTH "${id}" n)
  while(n LESS 4)
    string(PREPEND id "0")
    math(EXPR n "${n} + 1")
  endwhile()
  set(${out} ${id} PARENT_SCOPE)
endfunction()
kestrova_udev_id("${ExpectedVendorId}" KESTROVA_UDEV_VENDOR)
kestrova_udev_id("${ExpectedProductId}" KESTROVA_UDEV_PRODUCT)
foreach(rules 60-kestrova.rules 61-kestrova-uaccess.rules)
  configure_file(${kestrova_pkg_src}/${rules}.in ${kestrova_pkg_gen}/${rules} @ONLY)
  install(FILES ${kestrova_pkg_gen}/${rules} DESTINATION ${KESTROVA_UDEV_RULES_DIR})
endforeach()

# Manual pages and the changelog, compressed as Debian keeps them (-n: no time stamp, so the package is
# reproducible).
set(kestrova_docdir ${CMAKE_INSTALL_DATADIR}/doc/kestrova)
find_program(KESTROVA_GZIP gzip)
function(kestrova_install_gzipped source destination)
  get_filename_component(name ${source} NAME)
  if(KESTROVA_GZIP)
    set(gz ${kestrova_pkg_gen}/${name}.gz)
    add_custom_command(
      OUTPUT ${gz}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${kestrova_pkg_gen}/${name}
      COMMAND ${KESTROVA_GZIP} -9nkf ${kestrova_pkg_gen}/${name}
      DEPENDS ${source}
      VERBATIM)
    add_custom_target(kestrova_gz_${name} ALL DEPENDS ${gz})
    install(FILES ${gz} DESTINATION ${destination})
  else()
    install(FILES ${source} DESTINATION ${destination})
  endif()
endfunction()
foreach(page kestrova.1 kestrova-cli.1)
  kestrova_install_gzipped(${kestrova_pkg_gen}/${page} ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
kestrova_install_gzipped(${kestrova_pkg_src}/kestrova-unit.1 ${CMAKE_INSTALL_MANDIR}/man1)
kestrova_install_gzipped(${kestrova_pkg_src}/changelog ${kestrova_docdir})

# The README and its screenshots, the examples' README, the licence in Debian's machine-readable form.
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${kestrova_pkg_src}/copyright DESTINATION ${kestrova_docdir})
install(FILES ${kestrova_pkg_src}/examples-README DESTINATION ${kestrova_docdir} RENAME README.examples)
file(GLOB kestrova_screenshots CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.png)
if(kestrova_screenshots)
  install(FILES ${kestrova_screenshots} DESTINATION ${kestrova_docdir}/docs)
endif()

# The nightly history job and the daily photo change, each a systemd user service and its timer; the owner
# enables them (README).
set(KESTROVA_SYSTEMD_USER_DIR "lib/systemd/user" CACHE STRING
    "Where the systemd user units are installed, relative to the prefix")
install(FILES ${kestrova_pkg_src}/kestrova-history.service ${kestrova_pkg_src}/kestrova-history.timer
              ${kestrova_pkg_src}/kestrova-photos.service ${kestrova_pkg_src}/kestrova-photos.timer
        DESTINATION ${KESTROVA_SYSTEMD_USER_DIR})

# The Debian package. Library dependencies come from dpkg-shlibdeps (package dpkg-dev), except libheif, which the
# program loads when it opens the first HEIF and so names here; the fonts and Qt's platform and image-format plugins (PNG is built in, WebP and TIFF are plugins) are loaded
# at run time, so they are named here, as is opencv-data (the face cascade is read at run time).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrova)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kestrova developers")
set(CPACK_PACKAGE_CONTACT "Kestrova developers <kestrova@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Debian shows the long description as written: lines of at most 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrova stores photos in the four photo-frame slots of a household
energy-monitor display unit and copies the unit's measurement history (hourly,
daily and monthly totals) into CSV files. The PC reaches the unit through its
FTDI USB-serial bridge; without a unit, the program runs on its built-in
virtual unit.

This package holds the program, the command-line front end kestrova-cli, the
virtual unit kestrova-unit, and udev rules that set the unit's latency timer to
2 ms and give the logged-in user access to it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libheif1, fonts-ipafont-gothic, fonts-dejavu-core, qt6-qpa-plugins, qt6-translations-l10n, qt6-image-formats-plugins, libqt6charts6, libqt6svg6, opencv-data")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# udev reads the unit's rules again on installation and removal, where it runs.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${kestrova_pkg_src}/postinst ${kestrova_pkg_src}/postrm)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build[^/]*/" "/\\.cache/")
include(CPack)

# The package test: builds the .deb into a temporary folder and checks its files and control fields.
# It takes about a minute; `ctest -LE packaging` leaves it out.
add_test(NAME packaging_deb
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/packaging/check_package.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}
                 ${PROJECT_VERSION} ${KESTROVA_UDEV_VENDOR} ${KESTROVA_UDEV_PRODUCT})
# RUN_SERIAL: cpack builds whatever of the tree is out of date before it packages it, and a program relinked
# under a test that is starting it fails that test; alone, it cannot.
set_tests_properties(packaging_deb PROPERTIES LABELS packaging SKIP_RETURN_CODE 77 TIMEOUT 900 RUN_SERIAL TRUE
                                              ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

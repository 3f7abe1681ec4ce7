# Installation and the packages. On Windows: a zip archive (below). On Linux:
# the program, the launcher that starts it from the folder of its bitmaps,
# the ten bitmaps, a desktop entry, the icon, the man page and the package's
# documents, and the Debian package of the same.
#   <prefix>/bin/quorel-demo                         the launcher
#   <prefix>/libexec/quorel-demo/quorel-demo         the program
#   <prefix>/share/quorel-demo/*.bmp                 the bitmaps
#   <prefix>/share/applications/quorel-demo.desktop
#   <prefix>/share/icons/hicolor/scalable/apps/quorel-demo.svg
#   <prefix>/share/man/man6/quorel-demo.6.gz          the man page (cmake/usage.cmake)
#   <prefix>/share/doc/quorel-demo/copyright          machine-readable
#   <prefix>/share/doc/quorel-demo/changelog.gz
set(QUOREL_PACKAGE quorel-demo)
set(QUOREL_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

if(WIN32)
  # The Windows archive, made by cpack in build-windows/ (32-bit) or
  # build-windows64/: quorel-demo-<version>-win32.zip or -win64.zip, holding
  # one folder with the program, its ten bitmaps and README.txt. The bitmaps
  # come from our generator, built for this machine with the host's compiler
  # (a cross build cannot run its own programs), and land beside the
  # program, so that build-windows*/bin runs as it is.
  find_program(QUOREL_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH)
  if(NOT QUOREL_HOST_CXX)
    message(FATAL_ERROR "no host C++ compiler found for the bitmap generator")
  endif()
  set(QUOREL_HOST_GENERATOR ${CMAKE_BINARY_DIR}/host/quorel-make-bitmaps)
  set(QUOREL_WINDOWS_BITMAPS "")
  foreach(name texture.bmp Texture_A.bmp Texture_B.bmp Texture_C.bmp Texture_Star.bmp texture03.bmp
               Texture_Pillar.bmp Texture_Welcome1.bmp Texture_Welcome2.bmp Background.bmp)
    list(APPEND QUOREL_WINDOWS_BITMAPS ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name})
  endforeach()
  add_custom_command(
    OUTPUT ${QUOREL_HOST_GENERATOR}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
    COMMAND ${QUOREL_HOST_CXX} -std=c++17 -O2 -Wall -Wextra -Werror
            ${CMAKE_SOURCE_DIR}/tools/make_bitmaps.cpp -o ${QUOREL_HOST_GENERATOR}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_bitmaps.cpp
    COMMENT "Building the bitmap generator for this machine"
    VERBATIM)
  add_custom_command(
    OUTPUT ${QUOREL_WINDOWS_BITMAPS}
    COMMAND ${QUOREL_HOST_GENERATOR} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
    DEPENDS ${QUOREL_HOST_GENERATOR}
    COMMENT "Drawing the demo's bitmaps"
    VERBATIM)
  add_custom_target(quorel_bitmaps ALL DEPENDS ${QUOREL_WINDOWS_BITMAPS})

  # README.txt: how to run it, and the keys (from packaging/usage.txt), with
  # Windows line ends.
  file(READ ${QUOREL_USAGE_DIR}/keys.txt QUOREL_KEYS_TEXT)
  file(READ ${QUOREL_PACKAGING_DIR}/windows-readme.txt.in QUOREL_WINDOWS_README)
  string(CONFIGURE "${QUOREL_WINDOWS_README}" QUOREL_WINDOWS_README @ONLY)
  string(REPLACE "\n" "\r\n" QUOREL_WINDOWS_README "${QUOREL_WINDOWS_README}")
  file(WRITE ${CMAKE_BINARY_DIR}/package/README.txt "${QUOREL_WINDOWS_README}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUOREL_PACKAGING_DIR}/windows-readme.txt.in)

  install(TARGETS quorel-demo RUNTIME DESTINATION .)
  install(FILES ${QUOREL_WINDOWS_BITMAPS} ${CMAKE_BINARY_DIR}/package/README.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME ${QUOREL_PACKAGE})
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

include(GNUInstallDirs)

# The Debian package's maintainer, also the changelog's signature: whoever
# packages the demo for others sets a real address, e.g.
#   cmake --preset release -DQUOREL_PACKAGE_MAINTAINER="A. Packager <a@example.org>"
# The default's host, localhost, is the one thing lintian may report.
set(QUOREL_PACKAGE_MAINTAINER "Quorel demo team <quorel-demo@localhost>" CACHE STRING
    "Maintainer of the Debian package, as Name <address>")

install(TARGETS quorel-demo RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/${QUOREL_PACKAGE})
install(PROGRAMS ${QUOREL_PACKAGING_DIR}/quorel-demo.sh
        DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME quorel-demo)

# The bitmaps are drawn at build time by tools/bitmaps.cmake.
get_directory_property(QUOREL_INSTALL_BITMAPS DIRECTORY ${CMAKE_SOURCE_DIR}/tools
                       DEFINITION QUOREL_BITMAP_FILES)
list(LENGTH QUOREL_INSTALL_BITMAPS QUOREL_INSTALL_BITMAP_COUNT)
if(NOT QUOREL_INSTALL_BITMAP_COUNT EQUAL 10)
  message(FATAL_ERROR "expected the ten bitmaps from tools/, found: ${QUOREL_INSTALL_BITMAPS}")
endif()
install(FILES ${QUOREL_INSTALL_BITMAPS} DESTINATION ${CMAKE_INSTALL_DATADIR}/${QUOREL_PACKAGE})

install(FILES ${QUOREL_PACKAGING_DIR}/quorel-demo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QUOREL_PACKAGING_DIR}/quorel-demo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The man page and the changelog compressed as Debian does it: gzip -9, and
# no name or time stamp in the header, so that the same text gives the same
# bytes.
set(QUOREL_PACKAGE_DOC ${CMAKE_BINARY_DIR}/package-doc)
file(MAKE_DIRECTORY ${QUOREL_PACKAGE_DOC})
configure_file(${QUOREL_PACKAGING_DIR}/changelog.in ${QUOREL_PACKAGE_DOC}/changelog @ONLY)
foreach(pair "${QUOREL_USAGE_DIR}/quorel-demo.6|quorel-demo.6.gz"
             "${QUOREL_PACKAGE_DOC}/changelog|changelog.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 plain)
  list(GET pair 1 packed)
  execute_process(COMMAND gzip -9n -c ${plain} OUTPUT_FILE ${QUOREL_PACKAGE_DOC}/${packed}
                  RESULT_VARIABLE gzip_result)
  if(NOT gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${plain} failed: ${gzip_result}")
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUOREL_PACKAGING_DIR}/changelog.in)
install(FILES ${QUOREL_PACKAGE_DOC}/quorel-demo.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${QUOREL_PACKAGING_DIR}/copyright ${QUOREL_PACKAGE_DOC}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${QUOREL_PACKAGE})

# cpack -G DEB in the build directory makes quorel-demo_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QUOREL_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QUOREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive 3D demonstration drawn with a software Direct3D 9 device")
# Wrapped by hand: the lines go into the control file as they are.
set(CPACK_PACKAGE_DESCRIPTION [=[
A window shows a background picture and, in front of it, a lit, fogged
scene of seven textured objects: spinning, tumbling and bouncing cubes, a
gate carrying a welcome sign and a translucent panel. The keyboard changes
the rendering live: fog, blending, the depth test, culling, the spot light,
the material's colour, textures, the camera and the gate.
.
The program is a Windows program built against the project's own
platform layer: a Win32-like window over SDL2 and a software Direct3D 9
device.]=])
# Binaries without their symbols, as Debian ships them.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The shared libraries the program needs (SDL2, libX11, the C++ runtime) become
# the package's dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# cpack names the machine it runs on (dpkg --print-architecture); a cross
# build's package is for the processor it was built for. dpkg-shlibdeps then
# reads that architecture's packages for the dependencies (SDL2 and libX11
# of arm64 for the aarch64 build).
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
include(CPack)

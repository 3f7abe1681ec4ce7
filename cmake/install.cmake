# Installation and the Debian package: the program, the launcher that starts
# it from the folder of its bitmaps, the ten bitmaps, a desktop entry and the
# icon.
#   <prefix>/bin/quorel-demo                         the launcher
#   <prefix>/libexec/quorel-demo/quorel-demo         the program
#   <prefix>/share/quorel-demo/*.bmp                 the bitmaps
#   <prefix>/share/applications/quorel-demo.desktop
#   <prefix>/share/icons/hicolor/scalable/apps/quorel-demo.svg
include(GNUInstallDirs)

set(QUOREL_PACKAGE quorel-demo)
set(QUOREL_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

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

# cpack -G DEB in the build directory makes quorel-demo_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QUOREL_PACKAGE})
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_CONTACT "Quorel demo team <quorel-demo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive 3D demonstration drawn with a software Direct3D 9 device")
set(CPACK_PACKAGE_DESCRIPTION
    "A window shows a background picture and a lit, fogged scene of seven textured objects; the keyboard changes the rendering live.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The shared libraries the program needs (SDL2, libX11, the C++ runtime) become
# the package's dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

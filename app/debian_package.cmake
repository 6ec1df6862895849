# `cpack -G DEB` in the build folder makes a Debian package of everything
# installed above.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME thalorim-editor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Brannoc <brannoc@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for Thalorim save states of the ZSNES emulator")
set(CPACK_PACKAGE_DESCRIPTION "Opens a ZSNES save state of the SNES role-playing game Thalorim, shows\n\
the party's money, experience, hit points, stats, weapons, items and\n\
spells, and writes changed values back into the same file, keeping every\n\
other byte.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies are read off the linked libraries by dpkg-shlibdeps; Qt's
# platform plugins load at run time, and the windows are laid out for
# Liberation Sans Narrow and Comic Neue, so those are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation, fonts-comic-neue")
set(CPACK_STRIP_FILES ON)
include(CPack)

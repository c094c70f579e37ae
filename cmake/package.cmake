# The Debian package: cpack -G DEB in a Release build configured with
# -DCMAKE_INSTALL_PREFIX=/usr (./dev package does both). It holds kiv and tav,
# stripped, the man pages, the shell functions and completions, and the
# licence as share/doc/kiv/copyright. The run-time dependencies come from
# dpkg-shlibdeps: libc6 alone, as ncurses and the C++ run-time are linked in
# (KIV_STATIC_CURSES; the terminfo database is in ncurses-base, which every
# Debian system has).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kiv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the kiv/tav project")
set(CPACK_PACKAGE_CONTACT "the kiv/tav project <kiv-tav@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "directory changer with stored drive trees (kiv) and file finder (tav)")
set(CPACK_PACKAGE_DESCRIPTION
    "kiv keeps the directory tree of each drive in a small tree file, jumps to a\n\
directory by name or path pattern without walking the disk, and browses the\n\
tree full-screen. tav lists the files matching a mask with * and ?, optionally\n\
ranked by a fuzzy edit distance.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# F6 prints through lpr.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-bsd | lpr")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)

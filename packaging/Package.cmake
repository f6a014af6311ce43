# make package: kalmora_<version>_<arch>.deb with CPack's DEB generator.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kalmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kalmora")
set(CPACK_PACKAGE_CONTACT ${KALMO_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)            # kalmora_1.0_amd64.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KALMO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Dependencies from the binaries (scripts/package links the system's libraries
# dynamically; a static build would need none). At run time the sysop's screen reads
# terminfo: ncurses-base, which every Debian system has, holds the common terminals
# (xterm, linux, screen, tmux, vt100); ncurses-term the rest.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ncurses-term")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door that shows a random ANSI screen of the day")
# The long description (CPack puts the summary above it and one blank before each line).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kalmora is a door for bulletin board systems: the BBS starts kalmo (KALMO)
for a caller, the door reads the drop file the BBS wrote (DOOR32.SYS,
DOOR.SYS, PCBOARD.SYS, SFDOORS.DAT, DORINFO1.DEF, CALLINFO.BBS, TRIBBS.SYS
or CHAIN.TXT), asks the caller whether to see an ANSI screen and sends one of
the sysop's screens at random. The caller may be on standard input and
output, an inherited socket, a telnet or TCP connection, or a serial
modem; the sysop watches on an 80x25 screen with a status bar and can give
or take time, chat and drop to a shell.
.
kalmoset (KALMOSET) writes the per-node configuration files, and
kalmo --init makes a ready door folder from the sample screens.")
include(CPack)

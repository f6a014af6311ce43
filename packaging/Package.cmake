# make package: kalmora_<version>_<arch>.deb (the door, component door) and
# kalmora-dev_<version>_<arch>.deb (the door kit, component dev) with CPack's DEB generator.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL door dev)
set(CPACK_DEBIAN_DOOR_PACKAGE_NAME kalmora)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME kalmora-dev)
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
# Each package's description starts with its own summary line; CPack's one summary for
# all is left at its default, which it does not put above them.
set(KALMO_DOOR_SUMMARY "BBS door that shows a random ANSI screen of the day")
# The long description (CPack puts one blank before each line).
set(KALMO_DOOR_DESCRIPTION "Kalmora is a door for bulletin board systems: the BBS starts kalmo (KALMO)
for a caller, the door reads the drop file the BBS wrote (DOOR32.SYS,
DOOR.SYS, PCBOARD.SYS, SFDOORS.DAT, DORINFO1.DEF, CALLINFO.BBS, TRIBBS.SYS
or CHAIN.TXT), asks the caller whether to see an ANSI screen and sends one of
the sysop's screens at random. The caller may be on standard input and
output, an inherited socket, a telnet or TCP connection, or a serial
modem; the sysop watches on an 80x25 screen with a status bar and can give
or take time, chat and drop to a shell.
.
kalmoset (KALMOSET) writes the per-node configuration files, and
kalmo --init makes a ready door folder from the sample screens.
kalmorun (KALMORUN) runs any terminal program as a door, with the same
caller link, time limits, drop files and sysop's screen.")
# The door kit: a static library and headers, for door authors. Its link (kalmora.pc's
# Requires, the CMake target's libraries) needs the development files of the
# libraries the kit calls; nothing of it runs, so there are no shared-library dependencies.
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libncurses-dev, libtelnet-dev, zlib1g-dev")
set(CPACK_DEBIAN_DEV_PACKAGE_RECOMMENDS "kalmora (= ${PROJECT_VERSION}), pkgconf | pkg-config")
set(CPACK_DEBIAN_DOOR_DESCRIPTION "${KALMO_DOOR_SUMMARY}\n${KALMO_DOOR_DESCRIPTION}")
set(CPACK_DEBIAN_DEV_DESCRIPTION "door kit for writing BBS doors in C++ (static library, headers)
The Kalmora door kit that the door kalmo is built on, for a door of one's
own: the session record filled from every common drop file (DOOR32.SYS,
DOOR.SYS, PCBOARD.SYS, SFDOORS.DAT, DORINFO1.DEF, CALLINFO.BBS, TRIBBS.SYS,
CHAIN.TXT), the caller's line (standard input and output, an inherited
socket, telnet, a serial modem), output with ANSI colours mirrored on the
sysop's 80x25 screen with a status bar, input with the caller's time limit,
the sysop's keys, chat and kalmo --attach.
.
This package holds the static library libkalmora.a, its headers
(kalmora/kalmora.h), a pkg-config file, a CMake package (target
Kalmora::kit), the guide door-kit.md and two example doors.")
include(CPack)

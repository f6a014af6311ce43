# The door kit for door authors: `make install` installs it with the programs, and the
# Debian package build puts it in a package of its own, kalmora-dev (component dev).
#   lib/libkalmora.a                          the kit, the console, the runtime and the platform
#   include/kalmora/kalmora.h                 the one header a door includes, <kalmora/kalmora.h>
#   include/kalmora/{kit,runtime,platform}/   the headers it names, by their paths in the source
#   lib/pkgconfig/kalmora.pc                  pkg-config --cflags --libs kalmora
#   lib/cmake/Kalmora/                        find_package(Kalmora CONFIG), target Kalmora::kit
#   share/doc/kalmora-dev/                    (package only) the guide, the examples, copyright
# The headers name one another from the source root ("kit/link/Output.h"): installed
# under include/kalmora/ with the same paths, that folder is on a door's include path
# (both the .pc file and the CMake target give it), beside include/ for the umbrella.
include(CMakePackageConfigHelpers)
set(KALMO_KIT_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/kalmora)
set(KALMO_KIT_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kalmora)

set_target_properties(kalmora PROPERTIES EXPORT_NAME kit)
target_include_directories(kalmora INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
                                             $<INSTALL_INTERFACE:${KALMO_KIT_INCLUDEDIR}>)
target_compile_features(kalmora INTERFACE cxx_std_20)
install(TARGETS kalmora EXPORT KalmoraTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
# The static library as Debian ships one: no debugging sections, no .comment, the same
# bytes from the same objects.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --remove-section=.comment --remove-section=.note
                            --enable-deterministic-archives
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/libkalmora.a\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()" COMPONENT dev)

# Every kit and runtime header, the platform's three a program may include, and what Pc.h
# brings with it (the inline port accesses).
file(GLOB kit_headers RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/kit/*/*.h ${CMAKE_SOURCE_DIR}/runtime/*.h)
list(APPEND kit_headers platform/Pc.h platform/Dos.h platform/Host.h platform/pc/PortAccess.h
     platform/pc/SafePoint.h platform/pc/Uart16550.h platform/pc/Bus.h)
foreach(header ${kit_headers})
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${CMAKE_SOURCE_DIR}/${header} DESTINATION ${KALMO_KIT_INCLUDEDIR}/${folder} COMPONENT dev)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/kit/kalmora.h DESTINATION ${KALMO_KIT_INCLUDEDIR} COMPONENT dev)

# kalmora.pc names the prefix it is installed under (make install PREFIX=..., the
# package's /usr), so it is written when it is installed.
configure_file(${CMAKE_SOURCE_DIR}/packaging/kalmora.pc.in ${staged}/kalmora.pc.in @ONLY)
install(CODE "
  file(READ \"${staged}/kalmora.pc.in\" pc)
  string(REPLACE \"%PREFIX%\" \"\${CMAKE_INSTALL_PREFIX}\" pc \"\${pc}\")
  file(WRITE \"${staged}/pc/kalmora.pc\" \"\${pc}\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\" TYPE FILE
       FILES \"${staged}/pc/kalmora.pc\")" COMPONENT dev)

install(EXPORT KalmoraTargets NAMESPACE Kalmora:: DESTINATION ${KALMO_KIT_CMAKEDIR} COMPONENT dev)
write_basic_package_version_file(${staged}/KalmoraConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/KalmoraConfig.cmake ${staged}/KalmoraConfigVersion.cmake
        DESTINATION ${KALMO_KIT_CMAKEDIR} COMPONENT dev)

# The package's own documentation folder (Debian's rule: copyright and changelog in
# each package's), with the guide and the example doors; only the package installs it.
set(KALMO_DEV_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/kalmora-dev)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${staged}/man/changelog.gz ${CMAKE_SOURCE_DIR}/docs/door-kit.md
        DESTINATION ${KALMO_DEV_DOCDIR} COMPONENT dev EXCLUDE_FROM_ALL)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${KALMO_DEV_DOCDIR}/examples COMPONENT dev EXCLUDE_FROM_ALL)

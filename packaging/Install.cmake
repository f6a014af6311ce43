# make install and the Debian package: what goes where.
#   bin/kalmo, bin/kalmoset,           the Release programs, with KALMO, KALMOSET and
#   bin/kalmorun                       KALMORUN beside them as symbolic links
#   bin/kalmo-view                     tools/ansiview: a screen previewed as the door draws it
#   share/man/man1/                    kalmo.1.gz, kalmoset.1.gz, kalmorun.1.gz, kalmo-view.1.gz
#                                      (and KALMO.1.gz ...)
#   share/kalmora/door/                the sample door folder (the demo's files)
#   share/doc/kalmora/                 README.md, docs/, copyright, changelog.gz
#   (the door kit's library and headers: packaging/Library.cmake)
include(GNUInstallDirs)
# Files get their modes here; folders get the umask's, so `make install` and
# scripts/package install under umask 022 (the folders 0755 whatever the sysop's umask).
# What is not the door kit is the door package's (the Debian package kalmora).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME door)
set(KALMO_MAINTAINER "Kalmora developers <kalmora@example.org>" CACHE STRING "The package's maintainer")
set(KALMO_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/kalmora)
set(staged ${CMAKE_BINARY_DIR}/staged)

install(PROGRAMS $<TARGET_FILE:KALMO> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME kalmo)
install(PROGRAMS $<TARGET_FILE:KALMOSET> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME kalmoset)
install(PROGRAMS $<TARGET_FILE:KALMORUN> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME kalmorun)
install(PROGRAMS $<TARGET_FILE:ansiview> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME kalmo-view)
# Renamed programs are not targets to CMake's strip: `cmake --install --strip` and the
# package (CPACK_STRIP_FILES) strip them here.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program kalmo kalmoset kalmorun kalmo-view)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

# The upper-case names that BBS door configurations and the programs' own messages use.
file(MAKE_DIRECTORY ${staged}/bin ${staged}/man)
file(CREATE_LINK kalmo ${staged}/bin/KALMO SYMBOLIC)
file(CREATE_LINK kalmoset ${staged}/bin/KALMOSET SYMBOLIC)
file(CREATE_LINK kalmorun ${staged}/bin/KALMORUN SYMBOLIC)
file(CREATE_LINK kalmo.1.gz ${staged}/man/KALMO.1.gz SYMBOLIC)
file(CREATE_LINK kalmoset.1.gz ${staged}/man/KALMOSET.1.gz SYMBOLIC)
file(CREATE_LINK kalmorun.1.gz ${staged}/man/KALMORUN.1.gz SYMBOLIC)
install(FILES ${staged}/bin/KALMO ${staged}/bin/KALMOSET ${staged}/bin/KALMORUN DESTINATION ${CMAKE_INSTALL_BINDIR})

# Man pages and the changelog compressed as Debian wants them (-n: no name or time
# inside, so the same source gives the same bytes).
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${staged}/changelog @ONLY)
set(compressed)
foreach(source man/kalmo.1 man/kalmoset.1 man/kalmorun.1 man/kalmo-view.1 changelog)
  get_filename_component(name ${source} NAME)
  if(source STREQUAL "changelog")
    set(input ${staged}/changelog)
  else()
    set(input ${CMAKE_SOURCE_DIR}/${source})
  endif()
  add_custom_command(OUTPUT ${staged}/man/${name}.gz
    COMMAND gzip -9nc ${input} > ${staged}/man/${name}.gz
    DEPENDS ${input} VERBATIM)
  list(APPEND compressed ${staged}/man/${name}.gz)
endforeach()
add_custom_target(kalmo_compressed ALL DEPENDS ${compressed})
install(FILES ${staged}/man/kalmo.1.gz ${staged}/man/kalmoset.1.gz ${staged}/man/kalmorun.1.gz
              ${staged}/man/kalmo-view.1.gz ${staged}/man/KALMO.1.gz ${staged}/man/KALMOSET.1.gz
              ${staged}/man/KALMORUN.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

file(GLOB sample_files LIST_DIRECTORIES false ${CMAKE_SOURCE_DIR}/demo/*)
install(FILES ${sample_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/kalmora/door)

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/copyright ${staged}/man/changelog.gz
        DESTINATION ${KALMO_DOCDIR})
file(GLOB doc_pages ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${doc_pages} DESTINATION ${KALMO_DOCDIR}/docs)

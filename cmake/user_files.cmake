# What is installed beside the tool for its users: the message catalogs (po/*.po compiled with
# msgfmt), the man page (rendered from its scdoc source), the bash and zsh completions, and
# the Debian package that holds them all.

# The languages with a catalog in po/; every other language gets the messages' English.
set(TARVOLIX_LANGUAGES ja)
if(NOT WIN32)
  find_program(TARVOLIX_MSGFMT msgfmt)
  if(NOT TARVOLIX_MSGFMT)
    message(FATAL_ERROR "msgfmt not found: install gettext (apt-get install gettext)")
  endif()
  # The catalogs are found at run time beside the executable (the build tree), in share/locale
  # beside its bin folder (an install tree, whatever its prefix), or where it was configured to
  # go; a folder counts when it holds the first language's catalog.
  list(GET TARVOLIX_LANGUAGES 0 probe_language)
  set_property(SOURCE src/host/message_language_posix.cpp APPEND PROPERTY COMPILE_DEFINITIONS
               TARVOLIX_INSTALL_LOCALEDIR="${CMAKE_INSTALL_FULL_LOCALEDIR}"
               TARVOLIX_PROBE_LANGUAGE="${probe_language}")
  set(catalogs "")
  foreach(language ${TARVOLIX_LANGUAGES})
    set(folder ${CMAKE_BINARY_DIR}/locale/${language}/LC_MESSAGES)
    add_custom_command(OUTPUT ${folder}/tarvolix.mo
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${TARVOLIX_MSGFMT} --check -o ${folder}/tarvolix.mo
              ${PROJECT_SOURCE_DIR}/po/${language}.po
      DEPENDS ${PROJECT_SOURCE_DIR}/po/${language}.po
      COMMENT "Compiling the ${language} message catalog" VERBATIM)
    list(APPEND catalogs ${folder}/tarvolix.mo)
    install(FILES ${folder}/tarvolix.mo
            DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
  endforeach()
  add_custom_target(catalogs ALL DEPENDS ${catalogs})
  add_dependencies(tarvolix catalogs)

  # po/tarvolix.pot from the marked texts of the tool, and each catalog brought up to date with
  # it: `cmake --build build --target update-catalogs` after adding or changing a message.
  find_program(TARVOLIX_XGETTEXT xgettext)
  find_program(TARVOLIX_MSGMERGE msgmerge)
  find_program(TARVOLIX_MSGATTRIB msgattrib)
  if(TARVOLIX_XGETTEXT AND TARVOLIX_MSGMERGE AND TARVOLIX_MSGATTRIB)
    set(update_commands "")
    foreach(language ${TARVOLIX_LANGUAGES})
      set(catalog ${PROJECT_SOURCE_DIR}/po/${language}.po)
      list(APPEND update_commands
           COMMAND ${TARVOLIX_MSGMERGE} --quiet --update --backup=none --no-fuzzy-matching
                   ${catalog} ${PROJECT_SOURCE_DIR}/po/tarvolix.pot
           COMMAND ${TARVOLIX_MSGATTRIB} --no-obsolete --output-file=${catalog} ${catalog})
    endforeach()
    add_custom_target(update-catalogs
      COMMAND bash ${PROJECT_SOURCE_DIR}/po/make_template.sh ${TARVOLIX_XGETTEXT}
              ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/po/tarvolix.pot
      ${update_commands}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} VERBATIM)
  endif()

  # The man page, where scdoc is installed.
  find_program(TARVOLIX_SCDOC scdoc)
  if(TARVOLIX_SCDOC)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/tarvolix.1
      COMMAND sh -c "\"$0\" <\"$1\" >\"$2\"" ${TARVOLIX_SCDOC}
              ${PROJECT_SOURCE_DIR}/docs/tarvolix.1.scd ${CMAKE_BINARY_DIR}/tarvolix.1
      DEPENDS ${PROJECT_SOURCE_DIR}/docs/tarvolix.1.scd
      COMMENT "Rendering the man page" VERBATIM)
    add_custom_target(man_page ALL DEPENDS ${CMAKE_BINARY_DIR}/tarvolix.1)
    install(FILES ${CMAKE_BINARY_DIR}/tarvolix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    message(STATUS "scdoc not found: the man page is not built (apt-get install scdoc)")
  endif()

  # bash-completion looks in share/bash-completion/completions under every data folder; zsh
  # on Debian in vendor-completions for /usr and in site-functions for /usr/local, which is
  # only known when installing (a package installs into /usr whatever the build was
  # configured for).
  install(FILES ${PROJECT_SOURCE_DIR}/completions/tarvolix.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tarvolix)
  install(CODE "
    if(CMAKE_INSTALL_PREFIX MATCHES \"/usr$\")
      set(zsh_folder vendor-completions)
    else()
      set(zsh_folder site-functions)
    endif()
    file(INSTALL \"${PROJECT_SOURCE_DIR}/completions/_tarvolix\"
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/zsh/\${zsh_folder}\")")
endif()

# `cpack -G DEB` in the build folder: a package that installs all of the above into /usr. Its
# dependencies are those of the libraries the tool links, as dpkg-shlibdeps (dpkg-dev) finds
# them; --mount wants fuse3's fusermount3, and the completions bash-completion.
set(CPACK_PACKAGE_NAME tarvolix)
set(CPACK_PACKAGE_CONTACT "tarvolix developers <tarvolix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
if(FUSE3_FOUND)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fuse3, ${CPACK_DEBIAN_PACKAGE_RECOMMENDS}")
endif()
find_program(TARVOLIX_SHLIBDEPS dpkg-shlibdeps)
if(TARVOLIX_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # Without dpkg-shlibdeps, Debian 12's packages of the libraries the tool links.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  if(FUSE3_FOUND)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, libfuse3-3")
  endif()
  message(STATUS "dpkg-shlibdeps not found: the Debian package's dependencies are Debian 12's "
                 "(apt-get install dpkg-dev computes them)")
endif()
include(CPack)

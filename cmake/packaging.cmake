# Install rules and packages for both programs, tarvelon and tarvelon-kit.
# On Linux: the programs, their manual pages (gzip -9n), bash completion, the README and the
# Debian copyright and changelog, packed as a .deb. For Windows: the .exe files, the licence,
# the README and the manuals as plain text, packed as a .zip. Packages are made inside the
# build directory.
#   cmake --install BUILD --prefix DIR    cpack --config BUILD/CPackConfig.cmake
include(GNUInstallDirs)

set(TARVELON_MAINTAINER "tarvelon developers <tarvelon@example.org>"
    CACHE STRING "Maintainer (name <address>) written into the packages")

set(tarvelon_programs tarvelon tarvelon-kit)

if(WIN32)
  # A plain-text manual beside each .exe; groff renders it here, on the cross-building host.
  find_program(TARVELON_GROFF groff)
  if(NOT TARVELON_GROFF)
    message(STATUS "groff not found: the package carries the manual page sources instead of text")
  endif()
  set(manuals)
  foreach(program IN LISTS tarvelon_programs)
    set(page ${PROJECT_SOURCE_DIR}/doc/${program}.1)
    if(TARVELON_GROFF)
      set(text ${CMAKE_CURRENT_BINARY_DIR}/${program}.txt)
      add_custom_command(OUTPUT ${text}
        COMMAND ${CMAKE_COMMAND} -DGROFF=${TARVELON_GROFF} -DIN=${page} -DOUT=${text}
                -P ${PROJECT_SOURCE_DIR}/cmake/man_to_text.cmake
        DEPENDS ${page} ${PROJECT_SOURCE_DIR}/cmake/man_to_text.cmake
        COMMENT "Rendering the manual as ${program}.txt")
      list(APPEND manuals ${text})
    else()
      list(APPEND manuals ${page})
    endif()
  endforeach()
  if(TARVELON_GROFF)
    add_custom_target(manual_text ALL DEPENDS ${manuals})
  endif()
  # Unpacked anywhere, the folder holds just the programs, their manuals, the README and the
  # licence, each text a .txt that the system opens.
  install(TARGETS ${tarvelon_programs} RUNTIME DESTINATION .)
  install(FILES ${manuals} DESTINATION .)
  # CR LF, as the manuals' text has; configure_file also reconfigures when the README changes.
  configure_file(${PROJECT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  install(FILES ${PROJECT_SOURCE_DIR}/data/COPYING-palette DESTINATION . RENAME COPYING-palette.txt)
else()
  # Manual pages, the changelog and the README are compressed at build time with gzip -9n: no
  # name or time stamp inside, so the same sources give the same package bytes.
  find_program(TARVELON_GZIP gzip)
  set(deb_dir ${CMAKE_CURRENT_BINARY_DIR}/deb)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/deb/copyright ${deb_dir}/copyright @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/deb/changelog ${deb_dir}/changelog @ONLY)
  set(man_pages)
  foreach(program IN LISTS tarvelon_programs)
    list(APPEND man_pages ${PROJECT_SOURCE_DIR}/doc/${program}.1)
  endforeach()
  if(TARVELON_GZIP)
    set(compressed)
    foreach(file IN LISTS man_pages ITEMS ${deb_dir}/changelog ${PROJECT_SOURCE_DIR}/README.md)
      get_filename_component(name ${file} NAME)
      set(copy ${deb_dir}/gz/${name})
      add_custom_command(OUTPUT ${copy}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${file} ${copy}
        COMMAND ${TARVELON_GZIP} -9nf ${copy}
        DEPENDS ${file}
        COMMENT "Compressing ${name}")
      list(APPEND compressed ${copy}.gz)
    endforeach()
    add_custom_target(compressed_docs ALL DEPENDS ${compressed})
    list(TRANSFORM man_pages REPLACE "^.*/([^/]+)$" "${deb_dir}/gz/\\1.gz")
    set(changelog ${deb_dir}/gz/changelog.gz)
    set(readme ${deb_dir}/gz/README.md.gz)
  else()
    message(STATUS "gzip not found: manual pages, changelog and README are installed uncompressed")
    set(changelog ${deb_dir}/changelog)
    set(readme ${PROJECT_SOURCE_DIR}/README.md)
  endif()
  install(TARGETS ${tarvelon_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # bash-completion loads a command's file on first use, by the command's name.
  install(FILES completions/tarvelon completions/tarvelon-kit
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  install(FILES ${deb_dir}/copyright ${changelog} ${readme} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME tarvelon)
set(CPACK_PACKAGE_VENDOR "tarvelon developers")
set(CPACK_PACKAGE_CONTACT "${TARVELON_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quake BSP map to Unreal T3D brush converter")
# In a file of its own, so that a test holds its list of the kit's commands to the kit's --help;
# its indented lines stay as they are in the package's description.
set(tarvelon_description ${PROJECT_SOURCE_DIR}/cmake/deb/description)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tarvelon_description})
file(READ ${tarvelon_description} CPACK_PACKAGE_DESCRIPTION)
set(CPACK_STRIP_FILES ON)
# cpack run from the source tree would otherwise leave _CPack_Packages/ and the package there.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tarvelon-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVELON_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  find_program(TARVELON_SHLIBDEPS dpkg-shlibdeps)
  if(TARVELON_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
  endif()
endif()

include(CPack)

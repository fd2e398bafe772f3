# The documents installed beside the programs, and the packages of the
# installed tree. `cpack` makes a .tar.gz and a .deb on Linux (the .deb
# where dpkg-shlibdeps is found), one .zip on Windows, and one .zip of the
# site in the WebAssembly build.
set(CPACK_PACKAGE_NAME konzol-programok)
set(CPACK_PACKAGE_VENDOR "Konzolprogramok contributors")
set(CPACK_PACKAGE_CONTACT "Konzolprogramok maintainers <maintainers@konzolprogramok.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # Plain text with CR LF line ends, which opens with a double click: the
  # users' part of the Windows document, in English and in Hungarian, each
  # under a title with the release page's address and without Markdown's
  # code marks; the licence and the changelog.
  file(READ ${PROJECT_SOURCE_DIR}/docs/windows.md windows)
  set(heading "## For Windows users\n\n")
  string(FIND "${windows}" "${heading}" start)
  string(LENGTH "${heading}" length)
  math(EXPR start "${start} + ${length}")
  string(SUBSTRING "${windows}" ${start} -1 users)
  string(FIND "${users}" "\n## " end)
  string(SUBSTRING "${users}" 0 ${end} users)
  # The Hungarian is that part alone, under its own heading.
  file(READ ${PROJECT_SOURCE_DIR}/docs/windows.hu.md hungarian)
  string(REGEX REPLACE "^# [^\n]*\n\n" "" hungarian "${hungarian}")
  string(REPLACE "`" "" users "${users}")
  string(REPLACE "`" "" hungarian "${hungarian}")
  string(CONCAT readme "Konzolprogramok for Windows\n===========================\n\n"
                       "The project's release page: ${PROJECT_HOMEPAGE_URL}\n\n" "${users}\n")
  string(CONCAT olvassel "Konzolprogramok Windowsra\n=========================\n\n"
                         "A projekt kiadási oldala: ${PROJECT_HOMEPAGE_URL}\n\n" "${hungarian}")
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG.md changes)
  # And a console for a double click, beside the programs, as the tests
  # run it (cmd reads a batch file with CR LF line ends).
  file(READ ${PROJECT_SOURCE_DIR}/cmake/windows/konzol.cmd launcher)
  foreach(document IN ITEMS readme olvassel licence changes launcher)
    string(REPLACE "\n" "\r\n" ${document} "${${document}}")
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/doc/README.txt "${readme}")
  file(WRITE ${PROJECT_BINARY_DIR}/doc/OLVASSEL.txt "${olvassel}")
  file(WRITE ${PROJECT_BINARY_DIR}/doc/LICENSE.txt "${licence}")
  file(WRITE ${PROJECT_BINARY_DIR}/doc/CHANGELOG.txt "${changes}")
  file(WRITE ${PROJECT_BINARY_DIR}/konzol.cmd "${launcher}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/docs/windows.md ${PROJECT_SOURCE_DIR}/docs/windows.hu.md
    ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    ${PROJECT_SOURCE_DIR}/cmake/windows/konzol.cmd)
  install(FILES ${PROJECT_BINARY_DIR}/doc/README.txt ${PROJECT_BINARY_DIR}/doc/OLVASSEL.txt
                ${PROJECT_BINARY_DIR}/doc/LICENSE.txt
                ${PROJECT_BINARY_DIR}/doc/CHANGELOG.txt ${PROJECT_BINARY_DIR}/konzol.cmd
          DESTINATION . COMPONENT doc)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
  # For the test that runs it, as KONZOL_WEB_PACKAGE below.
  set(KONZOL_WINDOWS_PACKAGE ${PROJECT_BINARY_DIR}/${CPACK_PACKAGE_FILE_NAME}.zip)
elseif(KONZOL_WASM)
  # The site as a static host takes it: the page, its modules and the
  # programs, with the licence.
  list(TRANSFORM KONZOL_SITE_FILES PREPEND ${KONZOL_SITE}/ OUTPUT_VARIABLE site)
  install(FILES ${site} ${KONZOL_SITE}/konzol-programok.html LICENSE DESTINATION . COMPONENT site)
  list(TRANSFORM KONZOL_SITE_SOURCES PREPEND ${KONZOL_SITE}/ OUTPUT_VARIABLE sources)
  install(FILES ${sources} DESTINATION source COMPONENT site)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-web)
  # For the test that reads it: include(CPack) leaves CPACK_PACKAGE_FILE_NAME
  # set to the source package's name.
  set(KONZOL_WEB_PACKAGE ${PROJECT_BINARY_DIR}/${CPACK_PACKAGE_FILE_NAME}.zip)
  # The modules ship as the tests ran them; wasm-opt has stripped them.
  set(CPACK_STRIP_FILES OFF)
else()
  # A Debian package wants the licence in a machine-readable copyright
  # file, made here from LICENSE, and a changelog in Debian's format.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" holder "${licence}")
  set(holder "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" terms "${licence}")
  string(REGEX REPLACE "\n+$" "" terms "${terms}")
  string(REGEX REPLACE "\n\n" "\n.\n" terms "${terms}")
  string(REGEX REPLACE "\n" "\n " terms "${terms}")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/doc/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${CPACK_PACKAGE_NAME}

Files: *
Copyright: ${holder}
License: Expat
 ${terms}
")
  set(changelog ${PROJECT_SOURCE_DIR}/cmake/debian/changelog)
  # The documents keep their places relative to each other, so that the
  # links between them hold where they are installed.
  install(FILES docs/building.md docs/classroom.md docs/classroom.hu.md docs/contributing.md docs/design.md
                docs/testing.md docs/web.md docs/windows.md docs/windows.hu.md
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT doc)
  install(FILES bench/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/bench COMPONENT doc)
  set(documents README.md ${PROJECT_BINARY_DIR}/doc/copyright)
  if(KONZOL_GZIP)
    set(compressed ${PROJECT_BINARY_DIR}/doc/changelog.gz)
    konzol_make_document(gzip ${KONZOL_GZIP} ${changelog} ${compressed} "Changelog")
    add_custom_target(changelog ALL DEPENDS ${compressed})
    # Any build of a program, a partial one too, can then be installed.
    foreach(program IN LISTS KONZOL_PROGRAMS)
      add_dependencies(${program} changelog)
    endforeach()
    list(APPEND documents ${compressed})
  else()
    list(APPEND documents ${changelog})
  endif()
  install(FILES ${documents} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)

  set(CPACK_GENERATOR TGZ)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # The extended description, in lines of at most 80; the synopsis is the
  # project's description.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Seven small console programs that talk Hungarian: an income search among
twelve random monthly incomes, the average of the high values among ten
random numbers, a digit counter, a vowel ratio counter, pi by the Wallis
product, and e by the factorial series in double and in single precision.
Each reads only standard input and writes only standard output.")
  # The libraries the programs load, read off the built files by dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  find_program(KONZOL_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(KONZOL_DPKG_SHLIBDEPS)
    list(APPEND CPACK_GENERATOR DEB)
  endif()
endif()

# The source package: the checkout without build trees, editor leftovers
# and fuzz output. Each pattern is a regular expression over the whole path,
# so each is anchored to the source directory.
set(CPACK_SOURCE_GENERATOR TGZ)
# CPack reads the patterns back from a file it writes, so each escape is
# written doubled, the source directory's own special characters too.
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\\\\\1" source_root "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES
  "^${source_root}/\\\\.git/"
  "^${source_root}/\\\\.git$"
  "^${source_root}/build/"
  "^${source_root}/build[^/]*/"
  "^${source_root}/out/"
  "^${source_root}/CMakeUserPresets\\\\.json$"
  "^${source_root}/fuzz/crash-"
  "^${source_root}/fuzz/leak-"
  "^${source_root}/fuzz/timeout-"
  "^${source_root}/.*~$"
  "^${source_root}/.*\\\\.sw[op]$"
  "^${source_root}/.*/\\\\.#"
  "^${source_root}/.*/#[^/]*#$"
  "^${source_root}/\\\\.vscode/"
  "^${source_root}/\\\\.idea/"
  "^${source_root}/compile_commands\\\\.json$"
  "^${source_root}/\\\\.cache/")

# Every package's bytes depend on its files alone: owners, modes, order
# and dates are made the same after cpack (CMake 3.25 has no setting for
# the owners), where Python is found; folders cpack makes get 0755 even
# under a umask such as 0002.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_FOUND)
  set(CPACK_KONZOL_PYTHON ${Python3_EXECUTABLE})
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/normalise_packages.cmake)
endif()

include(CPack)

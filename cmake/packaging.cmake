# Packages of the installed tree: `cpack` in a release build makes a
# .tar.gz and a .deb.
set(CPACK_PACKAGE_NAME konzol-programok)
set(CPACK_PACKAGE_VENDOR "Konzolprogramok contributors")
set(CPACK_PACKAGE_CONTACT "Konzolprogramok maintainers <maintainers@konzolprogramok.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "Seven small console programs that talk Hungarian: an income search among twelve random monthly incomes, the average of the high values among ten random numbers, a digit counter, a vowel ratio counter, pi by the Wallis product, and e by the factorial series in double and in single precision. Each reads only standard input and writes only standard output.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_GENERATOR TGZ)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries the programs load, read off the built files by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
find_program(KONZOL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KONZOL_DPKG_SHLIBDEPS)
  list(APPEND CPACK_GENERATOR DEB)
endif()

include(CPack)

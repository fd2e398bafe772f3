# Makes the installed form of a document (a manual page, the changelog) at
# build time:
#   cmake -DFORM=gzip|html|copy -DTOOL=path -DPAGE=in -DMADE=out
#         [-DSIBLINGS=name;...] [-DLANGUAGE=en] -P make_document.cmake
# gzip: compressed with `gzip -9n` (no name, no time stamp), as packages
# keep them; html: a manual page rendered by mandoc, for Windows users,
# each reference to a page of SIBLINGS a link to NAME.html beside it and
# every other reference plain text, since no other page is there, and the
# page's LANGUAGE said, for a screen reader's voice; copy: as it is.
cmake_policy(VERSION 3.25)
get_filename_component(folder "${MADE}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
if(FORM STREQUAL "gzip")
  set(command "${TOOL}" -9n -c "${PAGE}")
elseif(FORM STREQUAL "html")
  set(command "${TOOL}" -T html -O man=%N.html "${PAGE}")
else()
  file(COPY_FILE "${PAGE}" "${MADE}")
  return()
endif()
execute_process(COMMAND ${command} OUTPUT_FILE "${MADE}.part" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${MADE}.part")
  message(FATAL_ERROR "${TOOL} failed on ${PAGE}: ${status}")
endif()
if(FORM STREQUAL "html")
  file(READ "${MADE}.part" html)
  string(REGEX MATCHALL "<a class=\"Xr\" href=\"[^\"]*\\.html\">" links "${html}")
  list(REMOVE_DUPLICATES links)
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^.*href=\"([^\"]*)\\.html\">$" "\\1" name "${link}")
    if(NOT name IN_LIST SIBLINGS)
      string(REPLACE "${link}" "<a class=\"Xr\">" html "${html}")
    endif()
  endforeach()
  string(REPLACE "<html>" "<html lang=\"${LANGUAGE}\">" html "${html}")
  file(WRITE "${MADE}.part" "${html}")
endif()
file(RENAME "${MADE}.part" "${MADE}")

# Makes the installed form of a document (a manual page, the changelog) at
# build time:
#   cmake -DFORM=gzip|html|copy -DTOOL=path -DPAGE=in -DMADE=out -P make_document.cmake
# gzip: compressed with `gzip -9n` (no name, no time stamp), as packages
# keep them; html: a manual page rendered by mandoc, for Windows users;
# copy: as it is.
get_filename_component(folder "${MADE}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
if(FORM STREQUAL "gzip")
  set(command "${TOOL}" -9n -c "${PAGE}")
elseif(FORM STREQUAL "html")
  set(command "${TOOL}" -T html "${PAGE}")
else()
  file(COPY_FILE "${PAGE}" "${MADE}")
  return()
endif()
execute_process(COMMAND ${command} OUTPUT_FILE "${MADE}.part" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${MADE}.part")
  message(FATAL_ERROR "${TOOL} failed on ${PAGE}: ${status}")
endif()
file(RENAME "${MADE}.part" "${MADE}")

# Each program's manual page is made when that program is built and
# installed only where it was made, so a partial build installs the pages of
# the programs it built. On Linux the page is installed compressed (gzip
# -9n) where gzip is found, as packages keep it; for Windows it is rendered
# as HTML by mandoc, since a Windows user has no man.
if(KONZOL_WASM)
  # No pages: the site describes each program itself.
elseif(WIN32)
  find_program(KONZOL_MANDOC mandoc)
  if(NOT KONZOL_MANDOC)
    message(STATUS "mandoc not found: the Windows package holds no manual pages")
  endif()
else()
  find_program(KONZOL_GZIP gzip)
endif()

# konzol_make_document(FORM TOOL SOURCE MADE COMMENT): a build rule that
# makes MADE from SOURCE in the given form (see make_document.cmake); an
# HTML page links the pages of the other programs.
function(konzol_make_document form tool source made comment)
  add_custom_command(OUTPUT ${made}
    COMMAND ${CMAKE_COMMAND} -DFORM=${form} -DTOOL=${tool} -DPAGE=${source} -DMADE=${made}
            "-DSIBLINGS=${KONZOL_PROGRAMS};konzol-web"
            -P ${PROJECT_SOURCE_DIR}/cmake/make_document.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/make_document.cmake
    COMMENT "${comment}"
    VERBATIM)
endfunction()

# konzol_manual(PROGRAM DESTINATION): builds PROGRAM's page with it and
# installs it into DESTINATION, in PROGRAM's install component.
function(konzol_manual program destination)
  konzol_page_rule(${program} 1 made)
  if(made)
    add_dependencies(${program} ${program}_manual)
    install(FILES ${made} DESTINATION ${destination} COMPONENT ${program} OPTIONAL)
  endif()
endfunction()

# konzol_page_manual(DESTINATION): konzol-web(7), the page of the browser
# that each program's page names, built with any program and installed
# where one was.
function(konzol_page_manual destination)
  konzol_page_rule(konzol-web 7 made)
  if(made)
    foreach(program IN LISTS KONZOL_PROGRAMS)
      add_dependencies(${program} konzol-web_manual)
    endforeach()
    install(FILES ${made} DESTINATION ${destination} COMPONENT doc OPTIONAL)
  endif()
endfunction()

# konzol_page_rule(NAME SECTION OUT): the rule and the target NAME_manual
# that make man/NAME.SECTION in its installed form, whose path goes to
# OUT; OUT is empty where no page is made.
function(konzol_page_rule name section out)
  set(${out} "" PARENT_SCOPE)
  if(KONZOL_WASM)
    return()
  endif()
  set(page ${PROJECT_SOURCE_DIR}/man/${name}.${section})
  if(WIN32)
    if(NOT KONZOL_MANDOC)
      return()
    endif()
    set(form html)
    set(tool ${KONZOL_MANDOC})
    set(made ${PROJECT_BINARY_DIR}/man/${name}.html)
  elseif(KONZOL_GZIP)
    set(form gzip)
    set(tool ${KONZOL_GZIP})
    set(made ${PROJECT_BINARY_DIR}/man/${name}.${section}.gz)
  else()
    set(form copy)
    set(tool "")
    set(made ${PROJECT_BINARY_DIR}/man/${name}.${section})
  endif()
  konzol_make_document(${form} "${tool}" ${page} ${made} "Manual page of ${name}")
  add_custom_target(${name}_manual DEPENDS ${made})
  set(${out} ${made} PARENT_SCOPE)
endfunction()

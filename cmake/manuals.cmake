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

# konzol_make_document(FORM TOOL SOURCE MADE COMMENT [LANGUAGE]): a build
# rule that makes MADE from SOURCE in the given form (see
# make_document.cmake); an HTML page links the pages of the other
# programs, and says its language.
function(konzol_make_document form tool source made comment)
  set(language en)
  if(ARGC GREATER 5)
    set(language ${ARGV5})
  endif()
  add_custom_command(OUTPUT ${made}
    COMMAND ${CMAKE_COMMAND} -DFORM=${form} -DTOOL=${tool} -DPAGE=${source} -DMADE=${made} -DLANGUAGE=${language}
            "-DSIBLINGS=${KONZOL_PROGRAMS};konzol-web"
            -P ${PROJECT_SOURCE_DIR}/cmake/make_document.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/make_document.cmake
    COMMENT "${comment}"
    VERBATIM)
endfunction()

# The languages of the pages: English in man/, and each translation in
# man/LANGUAGE/, made by po/update; KONZOL_MAN_LANGUAGE is that folder.
set(KONZOL_MAN_LANGUAGES en hu)
set(KONZOL_MAN_en "")
set(KONZOL_MAN_hu hu)

# konzol_manual(PROGRAM): builds PROGRAM's pages with it and installs each
# into KONZOL_MANDIR_LANGUAGE, in PROGRAM's install component.
function(konzol_manual program)
  foreach(language IN LISTS KONZOL_MAN_LANGUAGES)
    konzol_page_rule(${program} 1 ${language} made)
    if(made)
      add_dependencies(${program} ${program}_manual_${language})
      install(FILES ${made} DESTINATION ${KONZOL_MANDIR_${language}} COMPONENT ${program} OPTIONAL)
    endif()
  endforeach()
endfunction()

# konzol_page_manual(): konzol-web(7), the page of the browser that each
# program's page names, built with any program and installed where one was,
# into KONZOL_MAN7DIR_LANGUAGE.
function(konzol_page_manual)
  foreach(language IN LISTS KONZOL_MAN_LANGUAGES)
    konzol_page_rule(konzol-web 7 ${language} made)
    if(made)
      foreach(program IN LISTS KONZOL_PROGRAMS)
        add_dependencies(${program} konzol-web_manual_${language})
      endforeach()
      install(FILES ${made} DESTINATION ${KONZOL_MAN7DIR_${language}} COMPONENT doc OPTIONAL)
    endif()
  endforeach()
endfunction()

# konzol_page_rule(NAME SECTION LANGUAGE OUT): the rule and the target
# NAME_manual_LANGUAGE that make the page NAME.SECTION of LANGUAGE in its
# installed form, whose path goes to OUT; OUT is empty where no page is
# made.
function(konzol_page_rule name section language out)
  set(${out} "" PARENT_SCOPE)
  if(KONZOL_WASM)
    return()
  endif()
  set(folder man/${KONZOL_MAN_${language}})
  set(page ${PROJECT_SOURCE_DIR}/${folder}/${name}.${section})
  if(WIN32)
    if(NOT KONZOL_MANDOC)
      return()
    endif()
    set(form html)
    set(tool ${KONZOL_MANDOC})
    set(made ${PROJECT_BINARY_DIR}/${folder}/${name}.html)
  elseif(KONZOL_GZIP)
    set(form gzip)
    set(tool ${KONZOL_GZIP})
    set(made ${PROJECT_BINARY_DIR}/${folder}/${name}.${section}.gz)
  else()
    set(form copy)
    set(tool "")
    set(made ${PROJECT_BINARY_DIR}/${folder}/${name}.${section})
  endif()
  konzol_make_document(${form} "${tool}" ${page} ${made} "Manual page of ${name} (${language})" ${language})
  add_custom_target(${name}_manual_${language} DEPENDS ${made})
  set(${out} ${made} PARENT_SCOPE)
endfunction()

# The WebAssembly build: the seven programs in one module, konzol.wasm, in
# PROJECT_BINARY_DIR/web beside the page and the runtime of web/, which
# together are the site, and konzol-programok.html beside them, all of it
# in one file. binaryen's wasm-opt (Debian: binaryen) runs Asyncify over
# the module after the link, so that a read of standard input can wait for
# a promise: for the terminal of the page, or for node's fs.read in the
# runner.
find_program(KONZOL_WASM_OPT wasm-opt REQUIRED)
find_program(KONZOL_NODE NAMES node nodejs)
find_program(KONZOL_NPM npm)
if(NOT KONZOL_NODE OR NOT KONZOL_NPM)
  message(FATAL_ERROR "The WebAssembly build needs node and npm (Debian packages nodejs and npm): "
                      "npm installs esbuild, which joins the page into konzol-programok.html")
endif()
set(KONZOL_SITE ${PROJECT_BINARY_DIR}/web)

set(KONZOL_SITE_FILES index.html style.css page.mjs link.mjs modules.mjs sources.mjs highlight.mjs terminal.mjs
                      runtime.mjs words.mjs run.mjs)
foreach(file IN LISTS KONZOL_SITE_FILES)
  configure_file(${PROJECT_SOURCE_DIR}/web/${file} ${KONZOL_SITE}/${file} COPYONLY)
endforeach()

# The tests run each module under node through the site's own runner.
set(CMAKE_CROSSCOMPILING_EMULATOR ${KONZOL_NODE} ${KONZOL_SITE}/run.mjs)

# esbuild, pinned in web/package-lock.json, installed beside the script
# that makes the single file; its install script is not needed.
set(KONZOL_WEB_TOOLS ${PROJECT_BINARY_DIR}/web-tools)
foreach(file IN ITEMS package.json package-lock.json single_file.mjs)
  configure_file(${PROJECT_SOURCE_DIR}/web/${file} ${KONZOL_WEB_TOOLS}/${file} COPYONLY)
endforeach()
add_custom_command(OUTPUT ${KONZOL_WEB_TOOLS}/node_modules/.package-lock.json
  COMMAND ${CMAKE_COMMAND} -DNPM=${KONZOL_NPM} -DDIR=${KONZOL_WEB_TOOLS} -DRETRY_LOG=${KONZOL_RETRY_LOG} -P ${PROJECT_SOURCE_DIR}/cmake/npm_ci.cmake
  DEPENDS ${KONZOL_WEB_TOOLS}/package-lock.json ${PROJECT_SOURCE_DIR}/cmake/npm_ci.cmake
  WORKING_DIRECTORY ${KONZOL_WEB_TOOLS}
  COMMENT "Installing esbuild (npm ci)"
  VERBATIM)

# konzol_single_file(MODULE): konzol-programok.html, holding MODULE.wasm,
# made once it is.
function(konzol_single_file module)
  list(TRANSFORM KONZOL_SITE_FILES PREPEND ${KONZOL_SITE}/ OUTPUT_VARIABLE sources)
  list(TRANSFORM KONZOL_SITE_SOURCES PREPEND ${KONZOL_SITE}/ OUTPUT_VARIABLE program_sources)
  set(single ${KONZOL_SITE}/konzol-programok.html)
  add_custom_command(OUTPUT ${single}
    COMMAND ${KONZOL_NODE} single_file.mjs ${KONZOL_SITE} ${single} ${module}
    DEPENDS ${module} ${sources} ${program_sources} ${KONZOL_WEB_TOOLS}/single_file.mjs
            ${KONZOL_WEB_TOOLS}/node_modules/.package-lock.json
    WORKING_DIRECTORY ${KONZOL_WEB_TOOLS}
    COMMENT "Making konzol-programok.html, the page in one file"
    VERBATIM)
  add_custom_target(single_file ALL DEPENDS ${single})
endfunction()

# konzol_wasm_program(TARGET SOURCE): TARGET, an object library of SOURCE,
# whose main is TARGET_main, for a module to hold beside other programs.
function(konzol_wasm_program target source)
  add_library(${target} OBJECT ${source})
  target_compile_definitions(${target} PRIVATE main=${target}_main)
endfunction()

# konzol_wasm_module(MODULE NAME=TARGET...): MODULE.wasm, one module that
# holds the C library and common/ once, and each TARGET of
# konzol_wasm_program as an entry named NAME: every run is an instance of
# its own, with its own memory, that calls _initialize and then its entry.
function(konzol_wasm_module module)
  set(declarations "")
  set(entries "")
  set(targets "")
  foreach(pair IN LISTS ARGN)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 name)
    list(GET pair 1 target)
    if(NOT target IN_LIST targets)
      list(APPEND targets ${target})
      string(APPEND declarations "int ${target}_main();\n")
    endif()
    string(APPEND entries "extern \"C\" __attribute__((export_name(\"${name}\"))) void ${name}()\n"
                          "{\n    std::exit(${target}_main());\n}\n")
  endforeach()
  set(entry_file ${CMAKE_CURRENT_BINARY_DIR}/${module}_entries.cpp)
  file(CONFIGURE OUTPUT ${entry_file} CONTENT "// Made by the build: the entries of ${module}.wasm, each a
// program's main, and the exit that flushes its output, as a command's
// start does.
#include <cstdlib>

${declarations}
${entries}")
  add_executable(${module} ${entry_file})
  target_link_libraries(${module} PRIVATE program_settings konzol_common ${targets})
  set_target_properties(${module} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KONZOL_SITE} CXX_EXTENSIONS OFF)
  # A reactor: no _start of its own, so that the runtime chooses the entry.
  # wasm-ld's default stack is 64 KiB, placed after the static data and
  # growing down into it: the 64 KiB input buffer would overflow it without
  # a sound. 1 MiB, placed first, so that an overflow traps instead.
  target_link_options(${module} PRIVATE -mexec-model=reactor LINKER:--stack-first LINKER:-z,stack-size=1048576)
  # Only fd_read waits, and never through a pointer: nothing that cannot
  # reach it is instrumented. -O2 wins back most of what the rest adds.
  add_custom_command(TARGET ${module} POST_BUILD
    COMMAND ${KONZOL_WASM_OPT} --asyncify --pass-arg=asyncify-imports@wasi_snapshot_preview1.fd_read
            --pass-arg=asyncify-ignore-indirect
            -O2 --strip-debug --strip-producers $<TARGET_FILE:${module}> -o $<TARGET_FILE:${module}>
    COMMENT "Asyncify over ${module}'s reads"
    VERBATIM)
endfunction()

# konzol_site_sources(PROGRAMS...): for the page's source view, each
# program's source file, the headers it includes from common/ and the
# common/*.cpp beside them, copied into the site's source/ folder as the
# build compiles them, and source/files.json, which lists them for each
# program in that order. Sets KONZOL_SITE_SOURCES, their paths in the site.
function(konzol_site_sources)
  set(json "{")
  set(all)
  foreach(program IN LISTS ARGN)
    set(queue ${program}/${program}.cpp)
    set(listed)
    while(queue)
      list(POP_FRONT queue file)
      get_filename_component(name ${file} NAME)
      list(APPEND listed "\"${name}\"")
      list(APPEND all ${file})
      file(STRINGS ${PROJECT_SOURCE_DIR}/${file} includes REGEX "^#include \"[^\"]+\"")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
        string(REGEX REPLACE "\\.h$" ".cpp" beside "${header}")
        foreach(found IN ITEMS common/${header} common/${beside})
          if(EXISTS ${PROJECT_SOURCE_DIR}/${found} AND NOT "\"${found}\"" IN_LIST seen_${program})
            list(APPEND seen_${program} "\"${found}\"")
            list(APPEND queue ${found})
          endif()
        endforeach()
      endforeach()
    endwhile()
    list(JOIN listed ", " listed)
    string(APPEND json "\n  \"${program}\": [${listed}],")
  endforeach()
  string(REGEX REPLACE ",$" "\n}\n" json "${json}")
  file(CONFIGURE OUTPUT ${KONZOL_SITE}/source/files.json CONTENT "${json}")
  list(REMOVE_DUPLICATES all)
  set(site source/files.json)
  foreach(file IN LISTS all)
    get_filename_component(name ${file} NAME)
    configure_file(${PROJECT_SOURCE_DIR}/${file} ${KONZOL_SITE}/source/${name} COPYONLY)
    list(APPEND site source/${name})
  endforeach()
  set(KONZOL_SITE_SOURCES ${site} PARENT_SCOPE)
endfunction()

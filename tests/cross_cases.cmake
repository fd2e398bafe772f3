# The table for builds that run under an emulator: Windows (cross-built
# and run under wine; never tried on Windows itself), the Linux builds for
# other processors (run under qemu-user), and WebAssembly (run under node
# through the site's own runner). Each program's main
# path, each of its messages, a bound and its neighbour, and end of input,
# with the exact bytes: on Windows every line feed written as CR LF (text
# mode), elsewhere as it is. The Linux builds add vowel counts around the
# edges of the 16-byte groups, the counting blocks and the 64 KiB reads.

find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_FOUND)
  message(FATAL_ERROR "The table's scripts need python3 (Debian package python3)")
endif()

set(case_dir ${CMAKE_CURRENT_BINARY_DIR}/cross_cases)
file(MAKE_DIRECTORY ${case_dir})
# Every start of a program goes through `emulator`: wine, qemu-user or
# node, started as itself.
set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
if(WIN32)
  set(table windows)
  set(line_end CRLF)
  set(case_environment WINEDEBUG=-all WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix)
elseif(KONZOL_WASM)
  set(table wasm)
  set(line_end LF)
  set(case_environment "")
else()
  set(table linux-${CMAKE_SYSTEM_PROCESSOR})
  set(line_end LF)
  set(case_environment "")
endif()

# konzol_case(NAME PROGRAM STATUS TYPED SHOWN [HEAD regex] [TAIL regex]
#             [FULL] [CLOSED] [SAID text] [MODULE target]): with FULL,
#             standard output is /dev/full; with CLOSED, standard input is
#             closed; standard error must say SAID, or nothing. Under node
#             the runner is given PROGRAM's name, which it finds in the
#             site's module, or in MODULE's. A case must expect something
#             on one stream or the other: an emulator that ran nothing at
#             all would pass one that expects nothing.
function(konzol_case name program status typed shown)
  cmake_parse_arguments(PARSE_ARGV 5 case "FULL;CLOSED" "HEAD;TAIL;SAID;MODULE" "")
  set(shows FALSE)
  if(NOT case_FULL AND (NOT shown STREQUAL "" OR DEFINED case_HEAD OR DEFINED case_TAIL))
    set(shows TRUE)
  endif()
  if(NOT shows AND NOT DEFINED case_SAID)
    message(FATAL_ERROR "konzol_case ${name} expects nothing on either stream")
  endif()
  set(case ${case_dir}/${name})
  file(WRITE ${case}.in "${typed}")
  file(WRITE ${case}.out "${shown}")
  file(REMOVE ${case}.head ${case}.tail ${case}.err)
  if(DEFINED case_HEAD)
    file(WRITE ${case}.head "${case_HEAD}")
  endif()
  if(DEFINED case_TAIL)
    file(WRITE ${case}.tail "${case_TAIL}")
  endif()
  if(DEFINED case_SAID)
    file(WRITE ${case}.err "${case_SAID}")
  endif()
  set(output "")
  if(case_FULL)
    list(APPEND output -DOUTPUT=/dev/full)
  endif()
  if(case_CLOSED)
    list(APPEND output -DINPUT=closed)
  endif()
  if(KONZOL_WASM)
    set(run -DPROGRAM=${program})
    if(DEFINED case_MODULE)
      list(APPEND run "-DMODULE=$<TARGET_FILE:${case_MODULE}>")
    endif()
  else()
    set(run "-DPROGRAM=$<TARGET_FILE:${program}>")
  endif()
  add_test(NAME ${table}.${name}
    COMMAND ${CMAKE_COMMAND} ${run}
            "-DEMULATOR=${emulator}" -DCASE=${case} -DSTATUS=${status}
            -DLINE_END=${line_end} ${output}
            -P ${PROJECT_SOURCE_DIR}/cmake/run_case.cmake)
  set_tests_properties(${table}.${name} PROPERTIES ENVIRONMENT "${case_environment}" TIMEOUT 120)
  if(WIN32)
    set_tests_properties(${table}.${name} PROPERTIES FIXTURES_REQUIRED wine_prefix)
  endif()
endfunction()

# The six cases of a dialogue with both bounds: each bound, the number
# beyond each, a word, and end of input. SHOWN follows an accepted value,
# or TAIL matches what follows it.
# konzol_bounds(NAME PROGRAM LOW n HIGH n WORD w ANSWER n PROMPT text
#               RANGE text FAILURE text {SHOWN text | TAIL regex})
function(konzol_bounds name program)
  cmake_parse_arguments(PARSE_ARGV 2 it "" "LOW;HIGH;WORD;ANSWER;PROMPT;RANGE;FAILURE;SHOWN;TAIL" "")
  set(ask "${it_PROMPT}")
  set(range "${it_RANGE}\n")
  set(after "")
  if(DEFINED it_TAIL)
    set(after TAIL "${it_TAIL}")
  endif()
  math(EXPR below "${it_LOW} - 1")
  math(EXPR above "${it_HIGH} + 1")
  konzol_case(${name}_lower_bound ${program} 0 "${it_LOW}\n" "${ask}${it_SHOWN}" ${after})
  konzol_case(${name}_below ${program} 0 "${below}\n${it_LOW}\n" "${ask}${range}${ask}${it_SHOWN}" ${after})
  konzol_case(${name}_upper_bound ${program} 0 "${it_HIGH}\n" "${ask}${it_SHOWN}" ${after})
  konzol_case(${name}_above ${program} 0 "${above}\n${it_HIGH}\n" "${ask}${range}${ask}${it_SHOWN}" ${after})
  konzol_case(${name}_letters ${program} 0 "${it_WORD}\n${it_ANSWER}\n"
    "${ask}${it_FAILURE}\n${ask}${it_SHOWN}" ${after})
  konzol_case(${name}_end_of_input ${program} 1 "" "${ask}${it_FAILURE}\n")
endfunction()

if(WIN32)
  # wine64 is linked at a fixed address, and the kernel puts its heap at a
  # random one up to 1 GiB above it. Without wine64-preloader, which
  # reserves wine's fixed areas before anything else is mapped, wine64 runs
  # itself again, and about one start in 8,000 has its heap on the page
  # that wine must map at 0x7ffe0000 (the shared user data): that start
  # ends at once with status 1, having run nothing. wine looks for the
  # preloader beside wine64.
  find_program(KONZOL_WINE_PRELOADER NAMES wine64-preloader PATHS /usr/lib/wine /usr/lib/wine64 NO_DEFAULT_PATH)
  if(NOT KONZOL_WINE_PRELOADER OR NOT EXISTS "${KONZOL_WINE_PRELOADER}")
    message(FATAL_ERROR "The Windows tests need wine64-preloader (Debian package wine64-preloader): "
                        "without it about one start of wine in 8,000 runs nothing")
  endif()
  # The prefix made whole before any case, and one server kept up for all
  # of them (wine_server.sh says why), ended after the last.
  if(NOT KONZOL_WINESERVER)
    message(FATAL_ERROR "The Windows tests need wineserver (Debian package wine64)")
  endif()
  set(wine_server sh ${CMAKE_CURRENT_SOURCE_DIR}/wine_server.sh)
  add_test(NAME windows.prefix COMMAND ${wine_server} start ${CMAKE_CROSSCOMPILING_EMULATOR} ${KONZOL_WINESERVER})
  set_tests_properties(windows.prefix PROPERTIES
    ENVIRONMENT "${case_environment}" FIXTURES_SETUP wine_prefix TIMEOUT 300)
  add_test(NAME windows.server_stop COMMAND ${wine_server} stop ${KONZOL_WINESERVER})
  set_tests_properties(windows.server_stop PROPERTIES
    ENVIRONMENT "${case_environment}" FIXTURES_CLEANUP wine_prefix TIMEOUT 60)
  # With no client for longer than a server of wine's own stays, a start
  # still finds the same server, and runs.
  add_test(NAME windows.server_kept_up
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/wine_server_kept_up.py
            $<TARGET_FILE:euler_sum> ${emulator})
  set_tests_properties(windows.server_kept_up PROPERTIES
    ENVIRONMENT "${case_environment}" FIXTURES_REQUIRED wine_prefix RUN_SERIAL TRUE TIMEOUT 120)
endif()

# Lines are written here with "\n"; on Windows the check wants each as CR LF.
set(nl "\n")

# income_search: the incomes are drawn. With Windows' RAND_MAX of 32767 they
# all lie below 1032768, so 10000000 is never among them; with glibc's
# 2^31-1 it may be, though hardly ever.
set(incomes "A tomb elemei: [0-9 ]+")
set(ask "${nl}Adjon meg egy szamot 1m es 10m kozott: ")
set(found_or_absent
  "(Az adott bevetel a [0-9]+\\. honapban volt\\.|Nem talalhato az adott bevetel indexe\\.)${nl}")
if(WIN32)
  set(search_top "" TAIL "Nem talalhato az adott bevetel indexe\\.${nl}")
else()
  set(search_top "" TAIL "${found_or_absent}")
endif()
konzol_case(income_upper_bound income_search 0 "10000000\n" "${ask}" HEAD "${incomes}" ${search_top})
konzol_case(income_above income_search 0 "10000001\n10000000\n"
  "${ask}Rossz tartomany${nl}${ask}" HEAD "${incomes}" ${search_top})
konzol_case(income_below_then_lower_bound income_search 0 "999999\n1000000\n"
  "${ask}Rossz tartomany${nl}${ask}" HEAD "${incomes}" TAIL "${found_or_absent}")
konzol_case(income_letters_crlf income_search 0 "abc\r\n10000000\r\n"
  "${ask}Hibas ertek!${nl}${ask}" HEAD "${incomes}" ${search_top})
konzol_case(income_end_of_input income_search 1 "" "${ask}Hibas ertek!${nl}" HEAD "${incomes}")

# top_average: ten drawn values, one per line, then the average.
konzol_bounds(top top_average LOW 30 HIGH 50 WORD negyven ANSWER 40
  PROMPT "Adjon be egy szamot 30 es 50 kozott: " RANGE "30 es 50 kozotti elemszamot kerek!"
  FAILURE "Hibas" TAIL "(${nl}[0-9]+)+${nl}Az atlag: [0-9]+\\.[0-9][0-9][0-9][0-9][0-9][0-9]")

# digit_count: below 1000 the prompt comes again without a word.
set(ask "Kerem a szamot: ")
set(trace1234 " digit:4 n:123 |  digit:3 n:12 |  digit:2 n:1 |  digit:1 n:0 | ")
set(counts1234 "${nl}A szamjegyek szama: 4${nl}A paratlan szamjegyek szama: 2")
konzol_case(digit_main digit_count 0 "1234\n" "${ask}${trace1234}${counts1234}")
konzol_case(digit_lower_bound digit_count 0 "1000\n"
  "${ask} digit:0 n:100 |  digit:0 n:10 |  digit:0 n:1 |  digit:1 n:0 | ${nl}A szamjegyek szama: 4${nl}A paratlan szamjegyek szama: 1")
konzol_case(digit_int_max digit_count 0 "2147483647\n"
  "${ask} digit:7 n:214748364 |  digit:4 n:21474836 |  digit:6 n:2147483 |  digit:3 n:214748 |  digit:8 n:21474 |  digit:4 n:2147 |  digit:7 n:214 |  digit:4 n:21 |  digit:1 n:2 |  digit:2 n:0 | ${nl}A szamjegyek szama: 10${nl}A paratlan szamjegyek szama: 4")
konzol_case(digit_below digit_count 0 "999\n1234\n" "${ask}${ask}${trace1234}${counts1234}")
konzol_case(digit_letters digit_count 0 "abc\r\n1234\r\n"
  "${ask}Helytelen input, kerem ujra! ${ask}${trace1234}${counts1234}")
konzol_case(digit_end_of_input digit_count 1 "" "${ask}Helytelen input, kerem ujra! ${nl}")

# vowel_ratio
set(request "Adj meg karaktereket:${nl}")
string(ASCII 26 ctrl_z)
set(share "A maganhangzók aranya")
konzol_case(vowel_main vowel_ratio 0 "alma\nq\n" "${request}${share} (2/6): 33.33 %")
konzol_case(vowel_upper_q vowel_ratio 0 "AEIOUQ and more" "${request}${share} (5/6): 83.33 %")
konzol_case(vowel_end_before_q vowel_ratio 0 "alma" "${request}${share} (2/4): 50.00 %")
konzol_case(vowel_end_of_input vowel_ratio 1 "" "${request}")
if(WIN32)
  # Text mode reads CR LF as one line feed, and a Ctrl-Z ends the input.
  konzol_case(vowel_crlf_is_one vowel_ratio 0 "alma\r\nq" "${request}${share} (2/6): 33.33 %")
  konzol_case(vowel_ctrl_z_ends vowel_ratio 0 "ab${ctrl_z}\ncdq" "${request}${share} (1/2): 50.00 %")
else()
  konzol_case(vowel_crlf_is_two vowel_ratio 0 "alma\r\nq" "${request}${share} (2/7): 28.57 %")
  konzol_case(vowel_ctrl_z_counts vowel_ratio 0 "ab${ctrl_z}\ncdq" "${request}${share} (1/7): 14.29 %")
endif()

# vowel_ratio's answer for `vowels` among `characters`, the share worked out
# in integers, rounded half up; a share that falls on a half-hundredth
# could round either way, so the table has none.
function(konzol_vowel_answer out vowels characters)
  math(EXPR hundredths "(${vowels} * 20000 + ${characters}) / (2 * ${characters})")
  math(EXPR tie "(${vowels} * 20000) % (2 * ${characters})")
  if(tie EQUAL characters)
    message(FATAL_ERROR "a share of ${vowels}/${characters} falls on a half-hundredth")
  endif()
  math(EXPR whole "${hundredths} / 100")
  math(EXPR part "${hundredths} % 100")
  if(part LESS 10)
    set(part "0${part}")
  endif()
  set(${out} "${request}${share} (${vowels}/${characters}): ${whole}.${part} %" PARENT_SCOPE)
endfunction()

if(NOT WIN32)
  # A q at every offset of a 16-byte group, vowels of both cases before it
  # and after it; only those before it count.
  set(group "bAcedIfoGuhaJEkU")
  set(after_q "aeiouAEIOU")
  foreach(offset RANGE 15)
    string(SUBSTRING "${group}" 0 ${offset} start)
    string(REGEX MATCHALL "[aeiouAEIOU]" start_vowels "${start}")
    list(LENGTH start_vowels vowels)
    math(EXPR vowels "16 + ${vowels}")
    math(EXPR characters "32 + ${offset} + 1")
    konzol_vowel_answer(answer ${vowels} ${characters})
    konzol_case(vowel_q_at_offset_${offset} vowel_ratio 0 "${group}${group}${start}q${after_q}" "${answer}")
  endforeach()

  # Across the counting blocks (254 groups of 16 bytes) and across reads:
  # a file gives at most 65536 bytes a read. Each row is whole groups and
  # a few bytes more, then the q.
  string(REPEAT "${group}" 16 block)
  foreach(groups IN ITEMS 1 253 254 255 508 509 4095 4096 4097 8192)
    math(EXPR blocks "${groups} / 16")
    math(EXPR rest "${groups} % 16")
    string(REPEAT "${block}" ${blocks} bytes)
    string(REPEAT "${group}" ${rest} more)
    math(EXPR vowels "${groups} * 8 + 2")
    math(EXPR characters "${groups} * 16 + 6")
    konzol_vowel_answer(answer ${vowels} ${characters})
    konzol_case(vowel_groups_${groups} vowel_ratio 0 "${bytes}${more}xaEyyq${after_q}" "${answer}")
  endforeach()
endif()

# wallis_pi
set(ask "Adjon meg egy szamot 1000 es 10000 kozott: ")
konzol_case(wallis_lower_bound wallis_pi 0 "1000\n" "${ask}A PI kozelito erteke: 3.140024${nl}")
konzol_case(wallis_below wallis_pi 0 "999\n1001\n"
  "${ask}Hibas ertek!${nl}${ask}A PI kozelito erteke: 3.143161${nl}")
konzol_case(wallis_upper_bound wallis_pi 0 "10000\n" "${ask}A PI kozelito erteke: 3.141436${nl}")
konzol_case(wallis_above wallis_pi 0 "10001\n10000\n"
  "${ask}Hibas ertek!${nl}${ask}A PI kozelito erteke: 3.141436${nl}")
konzol_case(wallis_letters wallis_pi 0 "ezer\n1000\n"
  "${ask}Hibas bemenet!${nl}${ask}A PI kozelito erteke: 3.140024${nl}")
konzol_case(wallis_end_of_input wallis_pi 1 "" "${ask}Hibas bemenet!${nl}")

# euler_sum reads nothing.
konzol_case(euler_sum_main euler_sum 0 "" "Az e szam kozelitve: 2.718282")

# A full disk: each failed write says why, at the end or at a hand-over
# before a read.
if(EXISTS /dev/full)
  set(full "cannot write standard output: No space left on device\n")
  konzol_case(full_at_the_end euler_sum 1 "" "" FULL SAID "euler_sum: ${full}")
  konzol_case(full_before_a_read vowel_ratio 1 "alma\nq" "" FULL SAID "vowel_ratio: ${full}")
  konzol_case(full_in_a_dialogue wallis_pi 1 "abc\n1000\n" "" FULL SAID "wallis_pi: ${full}")
endif()

# A closed standard input is no end of input: what the end would show, then
# the reason. Closing it needs the host's sh.
if(CMAKE_HOST_UNIX AND NOT KONZOL_WASM)
  set(closed "cannot read standard input: Bad file descriptor\n")
  konzol_case(closed_input_vowels vowel_ratio 1 "" "${request}" CLOSED SAID "vowel_ratio: ${closed}")
  konzol_case(closed_input_dialogue wallis_pi 1 "" "${ask}Hibas bemenet!${nl}" CLOSED SAID "wallis_pi: ${closed}")
elseif(CMAKE_HOST_UNIX)
  # node opens a closed descriptor 0, 1 or 2 on /dev/null before the runner
  # starts: a closed standard input is an empty one there.
  konzol_case(closed_input_is_empty_under_node vowel_ratio 1 "" "${request}" CLOSED)
endif()

if(KONZOL_WASM)
  # A fault in a module (here a stack overflow, which the stack placed
  # first turns into a trap) ends the run with the runtime's own line and
  # a status no program uses. konzol_trapping.wasm holds the overflow
  # under each program's name, for the page to load in the site's place.
  konzol_wasm_program(konzol_stack_overflow stack_overflow.cpp)
  target_link_libraries(konzol_stack_overflow PRIVATE program_settings)
  list(TRANSFORM KONZOL_PROGRAMS APPEND =konzol_stack_overflow OUTPUT_VARIABLE entries)
  konzol_wasm_module(konzol_trapping ${entries})
  # Not a part of the site.
  set_target_properties(konzol_trapping PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  konzol_case(trap_ends_the_run vowel_ratio 134 "x" "deeper\n"
    SAID "vowel_ratio: memory access out of bounds\n" MODULE konzol_trapping)
endif()

# euler_float
konzol_bounds(euler euler_float LOW 10 HIGH 20 WORD tiz ANSWER 15
  PROMPT "Adjon be egy szamot 10 es 20 kozott: " RANGE "10 es 20 kozotti elemszamot kerek!"
  FAILURE "Hibas" SHOWN "2.718282${nl}")

# Answers that must not wait: bytes typed with standard input kept open
# (tests/answers_at_once.py holds the rows).
set(at_once_options "")
set(at_once_dir $<TARGET_FILE_DIR:vowel_ratio>)
if(WIN32)
  set(at_once_options --suffix .exe --crlf)
elseif(KONZOL_WASM)
  set(at_once_options --by-name)
  set(at_once_dir ${KONZOL_SITE})
endif()
set(at_once_rows vowel_q_without_line_feed vowel_upper_q_on_next_line vowel_q_after_almost_a_buffer
                  wallis_letters wallis_out_of_range digit_number top_letter_before_line_ends)
if(WIN32 OR KONZOL_WASM)
  # A reader that leaves early is no signal there (node ignores SIGPIPE):
  # the write fails, and says why.
  list(APPEND at_once_rows vowel_reader_gone dialogue_reader_gone)
endif()
foreach(row IN LISTS at_once_rows)
  add_test(NAME ${table}.at_once_${row}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/answers_at_once.py ${row}
            ${at_once_dir} ${at_once_options} ${emulator})
  set_tests_properties(${table}.at_once_${row} PROPERTIES ENVIRONMENT "${case_environment}" TIMEOUT 180)
  if(WIN32)
    set_tests_properties(${table}.at_once_${row} PROPERTIES FIXTURES_REQUIRED wine_prefix)
  endif()
endforeach()

if(WIN32)
  # On Linux `almaq` followed by a failing read still gets its result; no
  # way to make bytes, then a read error, under wine was found.
  add_test(NAME windows.q_then_read_error
    COMMAND ${Python3_EXECUTABLE} -c "print('skipped: no way to give a Windows program bytes, then a read error, was found under wine'); raise SystemExit(77)")
  set_tests_properties(windows.q_then_read_error PROPERTIES SKIP_RETURN_CODE 77)

  # At a console the result line shows "ó" whatever the code page; into a
  # file it stays UTF-8. Needs tmux; skips, saying why, without it.
  add_test(NAME windows.console_shows_the_letter
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/windows_console.py
            $<TARGET_FILE_DIR:vowel_ratio> ${emulator})
  set_tests_properties(windows.console_shows_the_letter PROPERTIES
    ENVIRONMENT "${case_environment}" FIXTURES_REQUIRED wine_prefix TIMEOUT 300 SKIP_RETURN_CODE 77)

  # The .zip's konzol.cmd opens a console in the programs' folder that
  # stays open after a program. Needs tmux, as above.
  add_test(NAME windows.konzol_cmd_keeps_a_console
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/windows_konzol_cmd.py
            ${PROJECT_BINARY_DIR} ${emulator})
  set_tests_properties(windows.konzol_cmd_keeps_a_console PROPERTIES
    ENVIRONMENT "${case_environment}" FIXTURES_REQUIRED wine_prefix TIMEOUT 300 SKIP_RETURN_CODE 77)

  # The .zip, made as a user makes it (cpack); its programs, stripped, and
  # its konzol.cmd run where it is unpacked. .ci/run checks what it holds.
  add_test(NAME windows.package COMMAND ${CMAKE_CPACK_COMMAND} WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
  set_tests_properties(windows.package PROPERTIES FIXTURES_SETUP windows_package TIMEOUT 300)
  add_test(NAME windows.package_runs
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/windows_package_test.py
            ${KONZOL_WINDOWS_PACKAGE} $<TARGET_FILE_DIR:vowel_ratio> ${emulator})
  set_tests_properties(windows.package_runs PROPERTIES
    ENVIRONMENT "${case_environment}" FIXTURES_REQUIRED "wine_prefix;windows_package" TIMEOUT 180)
endif()

if(KONZOL_WASM)
  # The same inputs through the runner and through the Linux build: the
  # same bytes and status, but for the differences that stay, each a row.
  set(KONZOL_NATIVE_BUILD ${PROJECT_SOURCE_DIR}/build/ci CACHE PATH
      "A developer build for Linux of this tree, to compare the WebAssembly build with")
  add_test(NAME wasm.same_as_linux
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/wasm_differential.py ${KONZOL_NATIVE_BUILD}
            ${KONZOL_SITE} ${KONZOL_NATIVE_BUILD}/tests/libkonzol_pinned_time.so
            ${CMAKE_CURRENT_SOURCE_DIR}/pinned_clock.cjs)
  set_tests_properties(wasm.same_as_linux PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
  # The Linux side of the sessions that differ by design at the page, at a
  # real terminal (tmux); the browser tests check the page's side.
  add_test(NAME wasm.terminal_differences
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/browser/record_references.py --differences
            ${KONZOL_NATIVE_BUILD})
  set_tests_properties(wasm.terminal_differences PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
  # The seven share one module, and each run is still apart from the others.
  add_test(NAME wasm.runs_apart COMMAND ${KONZOL_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/runs_apart.mjs ${KONZOL_SITE})
  set_tests_properties(wasm.runs_apart PROPERTIES TIMEOUT 60)
  # The source view's tokenizer: its rows, and every file the page shows.
  file(GLOB shown_sources ${PROJECT_SOURCE_DIR}/common/*.cpp ${PROJECT_SOURCE_DIR}/common/*.h)
  set(program_files)
  foreach(program IN LISTS KONZOL_PROGRAMS)
    list(APPEND program_files ${PROJECT_SOURCE_DIR}/${program}/${program}.cpp)
  endforeach()
  add_test(NAME wasm.highlight
    COMMAND ${KONZOL_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/highlight_test.mjs ${KONZOL_SITE} ${program_files}
            ${shown_sources})

  # The site's .zip, made as a user makes it (cpack), then read: the files
  # this build installs for the site, as the tests ran them, and nothing else.
  add_test(NAME wasm.package COMMAND ${CMAKE_CPACK_COMMAND} WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
  set_tests_properties(wasm.package PROPERTIES FIXTURES_SETUP web_package TIMEOUT 300)
  add_test(NAME wasm.package_holds_the_site
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/web_package_test.py
            ${KONZOL_WEB_PACKAGE} ${KONZOL_SITE} ${KONZOL_NODE}
            ${KONZOL_SITE_FILES} ${KONZOL_SITE_SOURCES} konzol-programok.html konzol.wasm)
  set_tests_properties(wasm.package_holds_the_site PROPERTIES FIXTURES_REQUIRED web_package TIMEOUT 120)

  # The page in each engine (browser/engines.mjs: puppeteer-core drives
  # chromium and firefox-esr, selenium-webdriver WebKitGTK; pinned in
  # browser/package-lock.json, installed by the build beside the tests): each
  # typed session over HTTP and from the single file, compared with what a
  # terminal showed for the Linux build; then what a screen reader hears,
  # through AT-SPI, and what Orca itself says, in the two engines that
  # Linux screen readers read. The
  # engines take the machine's two cores, so one runs at a time.
  set(browser_dir ${CMAKE_CURRENT_BINARY_DIR}/browser)
  foreach(file IN ITEMS package.json package-lock.json engines.json engines.mjs site_server.mjs desktop.mjs ports.mjs
                        waits.mjs processes.mjs installed.mjs row_runner.mjs saved_files.mjs orca.mjs axe.mjs
                        page_model.mjs retries.mjs
                        browser_test.mjs classroom_test.mjs screen_reader_test.mjs orca_test.mjs atspi_listen.py
                        sessions.json references.json harness_test.mjs harness_fixture.mjs packages_in_place.mjs)
    configure_file(browser/${file} ${browser_dir}/${file} COPYONLY)
  endforeach()
  # The page's words, which the tests listen for.
  configure_file(${PROJECT_SOURCE_DIR}/web/words.mjs ${browser_dir}/words.mjs COPYONLY)
  # The drivers come with the build, which may fetch them; the tests only
  # check that they are those of the lock file, and fetch nothing.
  add_custom_command(OUTPUT ${browser_dir}/node_modules/.package-lock.json
    COMMAND ${CMAKE_COMMAND} -DNPM=${KONZOL_NPM} -DDIR=${browser_dir} -DRETRY_LOG=${KONZOL_RETRY_LOG} -P ${PROJECT_SOURCE_DIR}/cmake/npm_ci.cmake
    DEPENDS ${browser_dir}/package-lock.json ${PROJECT_SOURCE_DIR}/cmake/npm_ci.cmake
    COMMENT "Installing the browser tests' drivers (npm ci)"
    VERBATIM)
  add_custom_target(browser_packages ALL DEPENDS ${browser_dir}/node_modules/.package-lock.json)
  add_test(NAME wasm.browser_packages COMMAND ${KONZOL_NODE} packages_in_place.mjs WORKING_DIRECTORY ${browser_dir})
  set_tests_properties(wasm.browser_packages PROPERTIES FIXTURES_SETUP browser_packages TIMEOUT 60)
  # The harness's own chances, forced (no engine needed).
  add_test(NAME wasm.browser_harness COMMAND ${KONZOL_NODE} harness_test.mjs WORKING_DIRECTORY ${browser_dir})
  # A test that plays rows (browser/row_runner.mjs) has the label rows,
  # by which wasm.deadlines_within_timeouts finds it.
  set_tests_properties(wasm.browser_harness PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77 LABELS rows)
  # The tests each engine runs, from the table of engines (browser/engines.json),
  # wasm.TEST.ENGINE each: TEST_test.mjs ENGINE SITE_DIR, then what that test
  # needs besides.
  set(browser_tests browser classroom screen_reader orca)
  set(browser_test_arguments_browser $<TARGET_FILE:konzol_trapping>)
  set(browser_test_arguments_classroom ${PROJECT_SOURCE_DIR})
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/browser/engines.json engine_table)
  string(JSON engine_count LENGTH "${engine_table}")
  math(EXPR last_engine "${engine_count} - 1")
  set(engine_tests)
  foreach(engine_index RANGE ${last_engine})
    string(JSON engine MEMBER "${engine_table}" ${engine_index})
    string(JSON test_count LENGTH "${engine_table}" ${engine} tests)
    math(EXPR last_test "${test_count} - 1")
    foreach(test_index RANGE ${last_test})
      string(JSON test GET "${engine_table}" ${engine} tests ${test_index})
      if(NOT test IN_LIST browser_tests)
        message(FATAL_ERROR "browser/engines.json: ${engine} runs ${test}, which is no browser test")
      endif()
      add_test(NAME wasm.${test}.${engine}
               COMMAND ${KONZOL_NODE} ${test}_test.mjs ${engine} ${KONZOL_SITE} ${browser_test_arguments_${test}}
               WORKING_DIRECTORY ${browser_dir})
      list(APPEND engine_tests wasm.${test}.${engine})
    endforeach()
  endforeach()
  # One of each measurement, so that the benchmark keeps working; no figure is a test.
  add_test(NAME wasm.bench_smoke COMMAND ${KONZOL_NODE} ${PROJECT_SOURCE_DIR}/bench/web.mjs --smoke ${PROJECT_BINARY_DIR})
  add_test(NAME wasm.trace_smoke COMMAND ${KONZOL_NODE} ${PROJECT_SOURCE_DIR}/bench/trace.mjs ${PROJECT_BINARY_DIR} 1)
  # Each load after another site, whose renderer the load's trace did not begin with.
  add_test(NAME wasm.trace_after_another_site
           COMMAND ${KONZOL_NODE} ${PROJECT_SOURCE_DIR}/bench/trace.mjs ${PROJECT_BINARY_DIR} 2 --after-another-site)
  add_test(NAME wasm.firefox_profile_smoke
           COMMAND ${KONZOL_NODE} ${PROJECT_SOURCE_DIR}/bench/firefox_profile.mjs ${PROJECT_BINARY_DIR} 1)
  set_tests_properties(${engine_tests} wasm.bench_smoke wasm.trace_smoke wasm.trace_after_another_site
                       wasm.firefox_profile_smoke PROPERTIES
                       FIXTURES_REQUIRED browser_packages RESOURCE_LOCK browser TIMEOUT 900 SKIP_RETURN_CODE 77
                       LABELS rows)
  # Each test above that plays rows ends on its own, its closers included,
  # before its TIMEOUT would kill it; and every test that plays rows has the label.
  add_test(NAME wasm.deadlines_within_timeouts
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/deadlines_test.py ${PROJECT_BINARY_DIR})
  set_tests_properties(wasm.deadlines_within_timeouts PROPERTIES FIXTURES_REQUIRED browser_packages TIMEOUT 300)
endif()

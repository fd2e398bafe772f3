# The Windows table: each program's main path, each of its messages, a bound
# and its neighbour, and end of input, with the bytes a Windows C library
# shows in text mode (every line feed written as CR LF). The programs run
# under CMAKE_CROSSCOMPILING_EMULATOR (wine) when cross-built, natively on
# Windows.

set(case_dir ${CMAKE_CURRENT_BINARY_DIR}/windows_cases)
file(MAKE_DIRECTORY ${case_dir})
set(wine_environment WINEDEBUG=-all WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix)

# konzol_windows_case(NAME PROGRAM STATUS TYPED SHOWN [HEAD regex] [TAIL regex])
function(konzol_windows_case name program status typed shown)
  cmake_parse_arguments(PARSE_ARGV 5 case "" "HEAD;TAIL" "")
  set(case ${case_dir}/${name})
  file(WRITE ${case}.in "${typed}")
  file(WRITE ${case}.out "${shown}")
  file(REMOVE ${case}.head ${case}.tail)
  if(DEFINED case_HEAD)
    file(WRITE ${case}.head "${case_HEAD}")
  endif()
  if(DEFINED case_TAIL)
    file(WRITE ${case}.tail "${case_TAIL}")
  endif()
  add_test(NAME windows.${name}
    COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:${program}>"
            "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -DCASE=${case} -DSTATUS=${status}
            -DLINE_END=CRLF
            -P ${PROJECT_SOURCE_DIR}/cmake/run_case.cmake)
  set_tests_properties(windows.${name} PROPERTIES
    ENVIRONMENT "${wine_environment}" FIXTURES_REQUIRED wine_prefix TIMEOUT 120)
endfunction()

# The six cases of a dialogue with both bounds: each bound, the number
# beyond each, a word, and end of input. SHOWN follows an accepted value,
# or TAIL matches what follows it.
# konzol_windows_bounds(NAME PROGRAM LOW n HIGH n WORD w ANSWER n PROMPT text
#                       RANGE text FAILURE text {SHOWN text | TAIL regex})
function(konzol_windows_bounds name program)
  cmake_parse_arguments(PARSE_ARGV 2 it "" "LOW;HIGH;WORD;ANSWER;PROMPT;RANGE;FAILURE;SHOWN;TAIL" "")
  set(ask "${it_PROMPT}")
  set(range "${it_RANGE}\n")
  set(after "")
  if(DEFINED it_TAIL)
    set(after TAIL "${it_TAIL}")
  endif()
  math(EXPR below "${it_LOW} - 1")
  math(EXPR above "${it_HIGH} + 1")
  konzol_windows_case(${name}_lower_bound ${program} 0 "${it_LOW}\n" "${ask}${it_SHOWN}" ${after})
  konzol_windows_case(${name}_below ${program} 0 "${below}\n${it_LOW}\n" "${ask}${range}${ask}${it_SHOWN}" ${after})
  konzol_windows_case(${name}_upper_bound ${program} 0 "${it_HIGH}\n" "${ask}${it_SHOWN}" ${after})
  konzol_windows_case(${name}_above ${program} 0 "${above}\n${it_HIGH}\n" "${ask}${range}${ask}${it_SHOWN}" ${after})
  konzol_windows_case(${name}_letters ${program} 0 "${it_WORD}\n${it_ANSWER}\n"
    "${ask}${it_FAILURE}\n${ask}${it_SHOWN}" ${after})
  konzol_windows_case(${name}_end_of_input ${program} 1 "" "${ask}${it_FAILURE}\n")
endfunction()

# wine makes its prefix at the first start; one start first, so that the
# cases do not race to make it.
add_test(NAME windows.prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:euler_sum>)
set_tests_properties(windows.prefix PROPERTIES
  ENVIRONMENT "${wine_environment}" FIXTURES_SETUP wine_prefix TIMEOUT 300)

# Lines are written here with "\n"; the check wants each as CR LF.
set(nl "\n")

# income_search: the incomes are drawn, and with a RAND_MAX of 32767 they
# all lie below 1032768, so 10000000 is never among them.
set(incomes "A tomb elemei: [0-9 ]+")
set(ask "${nl}Adjon meg egy szamot 1m es 10m kozott: ")
set(absent "Nem talalhato az adott bevetel indexe.${nl}")
konzol_windows_case(income_upper_bound income_search 0 "10000000\n" "${ask}${absent}" HEAD "${incomes}")
konzol_windows_case(income_above income_search 0 "10000001\n10000000\n"
  "${ask}Rossz tartomany${nl}${ask}${absent}" HEAD "${incomes}")
konzol_windows_case(income_below_then_lower_bound income_search 0 "999999\n1000000\n"
  "${ask}Rossz tartomany${nl}${ask}" HEAD "${incomes}"
  TAIL "(Az adott bevetel a [0-9]+\\. honapban volt\\.|Nem talalhato az adott bevetel indexe\\.)${nl}")
konzol_windows_case(income_letters_crlf income_search 0 "abc\r\n10000000\r\n"
  "${ask}Hibas ertek!${nl}${ask}${absent}" HEAD "${incomes}")
konzol_windows_case(income_end_of_input income_search 1 "" "${ask}Hibas ertek!${nl}" HEAD "${incomes}")

# top_average: ten drawn values, one per line, then the average.
konzol_windows_bounds(top top_average LOW 30 HIGH 50 WORD negyven ANSWER 40
  PROMPT "Adjon be egy szamot 30 es 50 kozott: " RANGE "30 es 50 kozotti elemszamot kerek!"
  FAILURE "Hibas" TAIL "(${nl}[0-9]+)+${nl}Az atlag: [0-9]+\\.[0-9][0-9][0-9][0-9][0-9][0-9]")

# digit_count: below 1000 the prompt comes again without a word.
set(ask "Kerem a szamot: ")
set(trace1234 " digit:4 n:123 |  digit:3 n:12 |  digit:2 n:1 |  digit:1 n:0 | ")
set(counts1234 "${nl}A szamjegyek szama: 4${nl}A paratlan szamjegyek szama: 2")
konzol_windows_case(digit_main digit_count 0 "1234\n" "${ask}${trace1234}${counts1234}")
konzol_windows_case(digit_lower_bound digit_count 0 "1000\n"
  "${ask} digit:0 n:100 |  digit:0 n:10 |  digit:0 n:1 |  digit:1 n:0 | ${nl}A szamjegyek szama: 4${nl}A paratlan szamjegyek szama: 1")
konzol_windows_case(digit_below digit_count 0 "999\n1234\n" "${ask}${ask}${trace1234}${counts1234}")
konzol_windows_case(digit_letters digit_count 0 "abc\r\n1234\r\n"
  "${ask}Helytelen input, kerem ujra! ${ask}${trace1234}${counts1234}")
konzol_windows_case(digit_end_of_input digit_count 1 "" "${ask}Helytelen input, kerem ujra! ${nl}")

# vowel_ratio: text mode reads CR LF as one line feed, and a Ctrl-Z ends the input.
set(request "Adj meg karaktereket:${nl}")
string(ASCII 26 ctrl_z)
set(share "A maganhangzók aranya")
konzol_windows_case(vowel_main vowel_ratio 0 "alma\nq\n" "${request}${share} (2/6): 33.33 %")
konzol_windows_case(vowel_crlf_is_one vowel_ratio 0 "alma\r\nq" "${request}${share} (2/6): 33.33 %")
konzol_windows_case(vowel_upper_q vowel_ratio 0 "AEIOUQ and more" "${request}${share} (5/6): 83.33 %")
konzol_windows_case(vowel_ctrl_z_ends vowel_ratio 0 "ab${ctrl_z}\ncdq" "${request}${share} (1/2): 50.00 %")
konzol_windows_case(vowel_end_before_q vowel_ratio 0 "alma" "${request}${share} (2/4): 50.00 %")
konzol_windows_case(vowel_end_of_input vowel_ratio 1 "" "${request}")

# wallis_pi
set(ask "Adjon meg egy szamot 1000 es 10000 kozott: ")
konzol_windows_case(wallis_lower_bound wallis_pi 0 "1000\n" "${ask}A PI kozelito erteke: 3.140024${nl}")
konzol_windows_case(wallis_below wallis_pi 0 "999\n1001\n"
  "${ask}Hibas ertek!${nl}${ask}A PI kozelito erteke: 3.143161${nl}")
konzol_windows_case(wallis_upper_bound wallis_pi 0 "10000\n" "${ask}A PI kozelito erteke: 3.141436${nl}")
konzol_windows_case(wallis_above wallis_pi 0 "10001\n10000\n"
  "${ask}Hibas ertek!${nl}${ask}A PI kozelito erteke: 3.141436${nl}")
konzol_windows_case(wallis_letters wallis_pi 0 "ezer\n1000\n"
  "${ask}Hibas bemenet!${nl}${ask}A PI kozelito erteke: 3.140024${nl}")
konzol_windows_case(wallis_end_of_input wallis_pi 1 "" "${ask}Hibas bemenet!${nl}")

# euler_sum reads nothing.
konzol_windows_case(euler_sum_main euler_sum 0 "" "Az e szam kozelitve: 2.718282")

# euler_float
konzol_windows_bounds(euler euler_float LOW 10 HIGH 20 WORD tiz ANSWER 15
  PROMPT "Adjon be egy szamot 10 es 20 kozott: " RANGE "10 es 20 kozotti elemszamot kerek!"
  FAILURE "Hibas" SHOWN "2.718282${nl}")

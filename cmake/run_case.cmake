# Runs one program with a file on standard input and checks what it did:
#   cmake -DPROGRAM=path [-DEMULATOR=wine] [-DMODULE=path] -DCASE=dir/name -DSTATUS=n
#         [-DLINE_END=CRLF] [-DOUTPUT=/dev/full] [-DINPUT=closed] -P run_case.cmake
# PROGRAM is the program's file, or under the WebAssembly runner its name,
# there in MODULE where given (else the one beside the runner).
# CASE.in is standard input and CASE.out the exact standard output, with
# "\n" for a line end. Where the output starts with drawn values, CASE.head
# holds a regular expression that must match its start, which is then set
# aside; where it ends with them, CASE.tail one that must match all that
# follows CASE.out. With LINE_END=CRLF every line end must be the two bytes
# CR LF and no other CR may appear. Standard error must be empty, or what
# CASE.err holds. With OUTPUT, standard output goes there and is not read.
# With INPUT=closed, the program starts with standard input closed, through
# the host's sh, and CASE.in is not read.
foreach(file IN ITEMS in out)
  if(NOT EXISTS "${CASE}.${file}")
    message(FATAL_ERROR "missing ${CASE}.${file}")
  endif()
endforeach()
file(READ "${CASE}.out" expected)
set(expected_err "")
if(EXISTS "${CASE}.err")
  file(READ "${CASE}.err" expected_err)
endif()
if(NOT DEFINED OUTPUT)
  set(OUTPUT "${CASE}.shown")
endif()

# A failure of the output also says how the run ended: an emulator that
# never started the program ends otherwise than the program would.
function(fail_output text)
  message(FATAL_ERROR "${text}\nThe run ended with status ${status}, saying:\n[${err}]")
endfunction()

set(command ${EMULATOR} "${PROGRAM}" ${MODULE})
if(INPUT STREQUAL "closed")
  set(command sh -c "exec \"$@\" <&-" sh ${command})
endif()
file(REMOVE "${CASE}.shown")
# A minute for the run, wine's start included: half the case's ctest
# TIMEOUT.
execute_process(COMMAND ${command}
  INPUT_FILE "${CASE}.in" OUTPUT_FILE "${OUTPUT}" ERROR_FILE "${CASE}.said"
  RESULT_VARIABLE status TIMEOUT 60)
# Read as text, CMake drops the CR of each CR LF; the bytes themselves are
# checked in hexadecimal.
file(TOUCH "${CASE}.shown")
file(READ "${CASE}.shown" out)
file(READ "${CASE}.said" err)
file(READ "${CASE}.shown" hex HEX)
file(READ "${CASE}.said" err_hex HEX)
if(LINE_END STREQUAL "CRLF")
  string(REPLACE "\n" "\r\n" expected_err "${expected_err}")
endif()

if(LINE_END STREQUAL "CRLF")
  string(REGEX MATCHALL ".." bytes "${hex}")
  set(previous "")
  foreach(byte IN LISTS bytes ITEMS "")
    if((byte STREQUAL "0a") AND NOT (previous STREQUAL "0d"))
      fail_output("a line end without CR:\n[${out}]\n${hex}")
    endif()
    if((previous STREQUAL "0d") AND NOT (byte STREQUAL "0a"))
      fail_output("a CR without a line feed after it:\n[${out}]\n${hex}")
    endif()
    set(previous "${byte}")
  endforeach()
elseif(hex MATCHES "^(..)*0d")
  fail_output("a CR in the output:\n[${out}]\n${hex}")
endif()

set(shown "${out}")
if(EXISTS "${CASE}.head")
  file(READ "${CASE}.head" head)
  string(REGEX MATCH "^${head}" drawn "${out}")
  if(drawn STREQUAL "")
    fail_output("output does not start as ${head}:\n[${shown}]")
  endif()
  string(LENGTH "${drawn}" length)
  string(SUBSTRING "${out}" ${length} -1 out)
endif()
string(LENGTH "${expected}" length)
string(SUBSTRING "${out}" 0 ${length} start)
if(NOT start STREQUAL expected)
  fail_output("output differs:\n[${shown}]\nexpected:\n[${expected}]")
endif()
string(SUBSTRING "${out}" ${length} -1 rest)
if(EXISTS "${CASE}.tail")
  file(READ "${CASE}.tail" tail)
  if(NOT rest MATCHES "^${tail}$")
    fail_output("output does not end as ${tail}:\n[${shown}]")
  endif()
elseif(NOT rest STREQUAL "")
  fail_output("output differs, more than expected:\n[${shown}]\nexpected:\n[${expected}]")
endif()
if(NOT status STREQUAL "${STATUS}")
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}")
endif()
file(WRITE "${CASE}.said-expected" "${expected_err}")
file(READ "${CASE}.said-expected" expected_err_hex HEX)
if(NOT err_hex STREQUAL expected_err_hex)
  message(FATAL_ERROR "standard error differs:\n[${err}]\nexpected:\n[${expected_err}]")
endif()

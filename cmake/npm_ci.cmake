# npm ci in DIR, for the packages its package-lock.json pins:
#   cmake -DNPM=path -DDIR=folder [-DRETRY_LOG=file] -P npm_ci.cmake
# They come from the npm registry over the network, which may answer
# slowly or not at all, so a failed install is tried again; where every
# try fails, the message names the network. Each try again is one line,
# as tests/retries.py writes it, appended to RETRY_LOG (which .ci/run
# counts), or on standard error where none is given.
set(tries 3)
# Seconds between tries, for a registry that answered slowly to recover.
set(pause 10)
foreach(try RANGE 1 ${tries})
  execute_process(COMMAND ${NPM} ci --ignore-scripts --no-audit --no-fund --loglevel=error
                  WORKING_DIRECTORY ${DIR} RESULT_VARIABLE result)
  if(result EQUAL 0)
    return()
  endif()
  if(try LESS tries)
    set(line "npm ci's install\ttry ${try} of ${tries} in ${DIR}: status ${result}")
    if(RETRY_LOG)
      file(APPEND ${RETRY_LOG} "${line}\n")
    else()
      message(NOTICE "${line}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E sleep ${pause})
  endif()
endforeach()
message(FATAL_ERROR "npm ci in ${DIR} failed ${tries} times: it fetches the packages of package-lock.json "
                    "from the npm registry, over the network. Is the registry reachable from here?")

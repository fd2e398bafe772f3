# npm ci in DIR, for the packages its package-lock.json pins:
#   cmake -DNPM=path -DDIR=folder -P npm_ci.cmake
# They come from the npm registry over the network, which may answer
# slowly or not at all, so a failed install is tried again; where every
# try fails, the message names the network.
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
    message(STATUS "npm ci in ${DIR} failed (${result}); trying again")
    execute_process(COMMAND ${CMAKE_COMMAND} -E sleep ${pause})
  endif()
endforeach()
message(FATAL_ERROR "npm ci in ${DIR} failed ${tries} times: it fetches the packages of package-lock.json "
                    "from the npm registry, over the network. Is the registry reachable from here?")

# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS):
# each is rewritten so that its bytes are the same whoever builds it; see
# normalise_package.py.
execute_process(COMMAND "${CPACK_KONZOL_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/normalise_package.py"
                        ${CPACK_PACKAGE_FILES}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The packages could not be normalised: ${CPACK_PACKAGE_FILES}")
endif()

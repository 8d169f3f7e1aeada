# Writes afresh into DIR the texts the hostile-input tests (TESTS) and the
# commands that reach their scripts (COMPOSE) compose. The hostile-input tests'
# own verdict is the unit run's to give: here only their texts count.
file(REMOVE_RECURSE "${DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "FERRULE_COMPOSED_DIR=${DIR}"
                        "${TESTS}" "--gtest_filter=*HostileInput*:*SecretsAudit*"
                OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT IS_DIRECTORY "${DIR}")
  message(FATAL_ERROR "the unit tests wrote no composed texts to ${DIR} (exit ${rc})")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "FERRULE_COMPOSED_DIR=${DIR}" "${COMPOSE}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a command did not get as far as its PowerShell script (exit ${rc})")
endif()

# Writes afresh the texts the hostile-input tests compose into DIR. Their own
# verdict is the unit run's to give: this only needs the texts.
file(REMOVE_RECURSE "${DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "FERRULE_COMPOSED_DIR=${DIR}"
                        "${TESTS}" "--gtest_filter=*HostileInput*:*SecretsAudit*"
                OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT IS_DIRECTORY "${DIR}")
  message(FATAL_ERROR "the unit tests wrote no composed texts to ${DIR} (exit ${rc})")
endif()

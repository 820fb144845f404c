# Checks that docs/cli.md holds, verbatim, the --help text of nwsettings and of each of
# its commands. Usage: cmake -DPROGRAM=... -DREFERENCE=... -P check_cli_reference.cmake
file(READ ${REFERENCE} reference)
foreach(command "" generate structure describe reg settings edit wizard gallery)
  if(command STREQUAL "")
    execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
  else()
    execute_process(COMMAND ${PROGRAM} ${command} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nwsettings ${command} --help exited with ${rc}")
  endif()
  string(FIND "${reference}" "```text\n${help}```" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "docs/cli.md does not hold the current text of "
                        "'nwsettings ${command} --help':\n${help}")
  endif()
endforeach()

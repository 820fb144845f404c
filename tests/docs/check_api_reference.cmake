# Runs Doxygen on the API reference's configuration and fails on any warning.
# Usage: cmake -DDOXYGEN=... -DDOXYFILE=... -DLOG=<its WARN_LOGFILE> -P check_api_reference.cmake
file(REMOVE ${LOG})
execute_process(COMMAND ${DOXYGEN} ${DOXYFILE} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
file(READ ${LOG} warnings)
if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "" OR NOT err STREQUAL "")
  message(FATAL_ERROR "Doxygen exited with ${rc}:\n${warnings}\n${err}")
endif()
get_filename_component(html ${LOG} DIRECTORY)
if(NOT EXISTS ${html}/html/classnw_1_1TSettingsGroup.html)
  message(FATAL_ERROR "the API reference lacks the page of nw::TSettingsGroup")
endif()
message(STATUS "the API reference was written without warnings")

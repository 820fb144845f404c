# Builds the project of SOURCE_DIR from a copy of it in WORK_DIR against the build under
# test, runs it, then changes the INI source and builds again: the header must be made
# again with the new setting, and a build without a change must leave it alone.
# Usage: cmake -DSOURCE_DIR=... -DWORK_DIR=... -DFUNCTION=... -DNWSETTINGS=...
#              -DLIBRARY=... -DINCLUDE_DIRS=a|b -DGENERATOR=... -DMAKE_PROGRAM=...
#              -DCXX_COMPILER=... -P run.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(COPY ${SOURCE_DIR}/ DESTINATION ${WORK_DIR}/src)
set(build ${WORK_DIR}/build)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} -S ${WORK_DIR}/src -B ${build} -G ${GENERATOR}
    -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DNWSETTINGS=${NWSETTINGS} -DNW_LIBRARY=${LIBRARY} "-DNW_INCLUDE_DIRS=${INCLUDE_DIRS}"
    -DNW_FUNCTION=${FUNCTION})
run(${CMAKE_COMMAND} --build ${build})
set(header ${build}/nwsettings_headers/typed_app/IniSettings.h)
file(TIMESTAMP ${header} first_made "%s")

set(ENV{XDG_CONFIG_HOME} ${WORK_DIR}/config)
# The system-wide file of the cascade's header locks Window\Left.
file(WRITE ${WORK_DIR}/system/AppCascade/app.ini "[Window]\nLeft[$i]=33\n")
set(ENV{XDG_CONFIG_DIRS} ${WORK_DIR}/system)
run(${build}/typed_app)
if(NOT last_output MATCHES "typed ok")
  message(FATAL_ERROR "typed_app printed: ${last_output}")
endif()
if(NOT EXISTS "${build}/my settings;v1/app.ini")
  message(FATAL_ERROR "the fixed settings file was not written: ${last_output}")
endif()

# Nothing changed: the header stays as it was.
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
run(${CMAKE_COMMAND} --build ${build})
file(TIMESTAMP ${header} unchanged "%s")
if(NOT unchanged STREQUAL first_made)
  message(FATAL_ERROR "the header was made again without a change")
endif()

# A changed source makes the header again.
file(APPEND ${WORK_DIR}/src/app.ini "Top=20\n")
run(${CMAKE_COMMAND} --build ${build})
file(READ ${header} text)
if(NOT text MATCHES "Top\\{20\\}")
  message(FATAL_ERROR "the header was not made again from the changed source:\n${text}")
endif()
message(STATUS "settings headers generated with their options")

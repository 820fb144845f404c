# Compiles SOURCE with -DMISTAKE=<MISTAKE> and checks that the compiler refuses it with a
# message containing EXPECT (or, with an empty EXPECT, that it compiles).
# Usage: cmake -DCOMPILER=... -DSOURCE=... -DMISTAKE=... -DEXPECT=... -DINCLUDES=a;b -P ...
set(args -std=c++20 -fsyntax-only -DMISTAKE=${MISTAKE})
foreach(dir ${INCLUDES})
  list(APPEND args -I${dir})
endforeach()
execute_process(COMMAND ${COMPILER} ${args} ${SOURCE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(EXPECT STREQUAL "")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the correct declaration does not compile:\n${err}")
  endif()
  return()
endif()
if(rc EQUAL 0)
  message(FATAL_ERROR "mistake ${MISTAKE} compiled, but must not")
endif()
string(FIND "${err}" "${EXPECT}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "mistake ${MISTAKE} failed without the message '${EXPECT}':\n${err}")
endif()

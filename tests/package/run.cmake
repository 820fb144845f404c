# Makes the Debian packages of BUILD_DIR with cpack, installs them with dpkg into a scratch
# root (WORK_DIR/root, a dpkg database of its own), checks what each depends on (the
# project's own packages must be in the root, every other package installed on this
# machine) and what they hold, then runs the consumer test against the root's /usr.
# Usage: cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DLIBDIR=... -DGENERATOR=...
#              -DMAKE_PROGRAM=... -DCXX_COMPILER=... -DWITH_HOST=0|1 -P run.cmake
cmake_minimum_required(VERSION 3.21)
file(REMOVE_RECURSE ${WORK_DIR})
set(root ${WORK_DIR}/root)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} -E chdir ${BUILD_DIR} cpack -G DEB -B ${WORK_DIR}/debs)
set(packages libnwclasses1 libnwclasses-dev nwsettings)
if(WITH_HOST)
  list(APPEND packages nwsettings-gui)
endif()
set(debs "")
foreach(package IN LISTS packages)
  file(GLOB deb ${WORK_DIR}/debs/${package}_*.deb)
  if(NOT deb)
    message(FATAL_ERROR "cpack made no package ${package}")
  endif()
  list(APPEND debs ${deb})
endforeach()

file(MAKE_DIRECTORY ${root}/var/lib/dpkg/info ${root}/var/lib/dpkg/updates)
file(TOUCH ${root}/var/lib/dpkg/status)
# The system's packages are not in the scratch root: their dependencies are checked below.
run(dpkg --root=${root} --log=/dev/null --force-depends --force-script-chrootless
    --install ${debs})

# What the packages ask for of each other, and of the system.
set(expected_libnwclasses-dev "libnwclasses1")
set(expected_nwsettings "libnwclasses1")
set(expected_nwsettings-gui "libnwclasses1;nwsettings;libqt6widgets6")
foreach(deb IN LISTS debs)
  run(dpkg-deb --field ${deb} Package Depends)
  string(REGEX MATCH "Package: ([^\n]*)" _ "${last_output}")
  set(package ${CMAKE_MATCH_1})
  string(REGEX MATCH "Depends: ([^\n]*)" _ "${last_output}")
  string(REGEX REPLACE " *\\([^)]*\\)" "" depends "${CMAKE_MATCH_1}")
  string(REPLACE ", " ";" depends "${depends}")
  foreach(needed IN LISTS expected_${package})
    if(NOT needed IN_LIST depends)
      message(FATAL_ERROR "${package} does not depend on ${needed}: ${depends}")
    endif()
  endforeach()
  foreach(dependency IN LISTS depends)
    if(dependency IN_LIST packages)
      execute_process(COMMAND dpkg-query --admindir=${root}/var/lib/dpkg -W -f=\${Status} ${dependency}
                      OUTPUT_VARIABLE status)
    else()
      execute_process(COMMAND dpkg-query -W -f=\${Status} ${dependency} OUTPUT_VARIABLE status)
    endif()
    if(NOT status MATCHES "install ok installed")
      message(FATAL_ERROR "${package} depends on ${dependency}, which is not installed")
    endif()
  endforeach()
endforeach()

# The command line without Qt, with its man page; the API reference with the development
# files; the GUI program apart.
run(dpkg-query --admindir=${root}/var/lib/dpkg --listfiles nwsettings)
if(NOT last_output MATCHES "/usr/bin/nwsettings\n" OR NOT last_output MATCHES "/usr/share/man/man1/nwsettings.1"
   OR last_output MATCHES "nwsettings-gui")
  message(FATAL_ERROR "the package nwsettings holds:\n${last_output}")
endif()
run(dpkg-query --admindir=${root}/var/lib/dpkg --listfiles libnwclasses-dev)
if(NOT last_output MATCHES "/api/index.html" OR NOT last_output MATCHES "/usr/include/nw/NwSettings.h")
  message(FATAL_ERROR "the package libnwclasses-dev holds:\n${last_output}")
endif()

run(${CMAKE_COMMAND} -DPREFIX=${root}/usr -DSOURCE_DIR=${CONSUMER_DIR}
    -DWORK_DIR=${WORK_DIR}/consumer -DLIBDIR=${LIBDIR} -DGENERATOR=${GENERATOR}
    -DMAKE_PROGRAM=${MAKE_PROGRAM} -DCXX_COMPILER=${CXX_COMPILER} -DWITH_HOST=${WITH_HOST}
    -P ${CONSUMER_DIR}/run.cmake)
message(STATUS "the packages install into a scratch root, and the consumers build against it")

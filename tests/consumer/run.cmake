# Installs BUILD_DIR into WORK_DIR/prefix without its GUI component, then builds and runs
# the consumers in SOURCE_DIR through find_package (with settings headers generated in
# their build by the command line, which links no Qt) and through pkg-config (as C++23),
# with the build's own generator and compiler; then installs the GUI component and runs
# the installed host. With PREFIX, the consumers use what is installed there instead (the
# Debian packages unpacked into a scratch root), and nothing is installed.
file(REMOVE_RECURSE ${WORK_DIR})
if(PREFIX)
  set(prefix ${PREFIX})
else()
  set(prefix ${WORK_DIR}/prefix)
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

if(NOT PREFIX)
  foreach(component runtime development tools)
    run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component ${component})
  endforeach()
endif()
# Only the public face is installed: the platform layer's own helpers (the folder
# runtime/platform/internal of the sources) are not.
file(GLOB internal_headers RELATIVE ${SOURCE_DIR}/../../runtime/platform/internal
     ${SOURCE_DIR}/../../runtime/platform/internal/nw/platform/*.h)
if(NOT internal_headers)
  message(FATAL_ERROR "no internal headers found beside ${SOURCE_DIR}")
endif()
foreach(header IN LISTS internal_headers)
  if(EXISTS ${prefix}/include/${header})
    message(FATAL_ERROR "the internal header ${header} is installed")
  endif()
endforeach()

# A headless machine: the command line that generates the headers links no Qt, and the
# commands that need the dialogs name the package that has them.
run(ldd ${prefix}/bin/nwsettings)
if(last_output MATCHES "libQt")
  message(FATAL_ERROR "the installed nwsettings links Qt:\n${last_output}")
endif()
if(NOT PREFIX)
  execute_process(COMMAND ${prefix}/bin/nwsettings edit RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 1 OR NOT err MATCHES "install the package nwsettings-gui")
    message(FATAL_ERROR "nwsettings edit without the GUI component: ${rc} ${err}")
  endif()
endif()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/cmake-build -G ${GENERATOR}
    -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
set(ENV{LD_LIBRARY_PATH} ${prefix}/${LIBDIR})
foreach(consumer consumer consumer23)
  run(${WORK_DIR}/cmake-build/${consumer})
  if(NOT last_output MATCHES "consumer ok")
    message(FATAL_ERROR "find_package ${consumer} printed: ${last_output}")
  endif()
endforeach()

# The settings application: a first start without files reads the sources' values, and
# its save goes to the user's configuration files, never into the sources.
set(config ${WORK_DIR}/config)
set(ENV{XDG_CONFIG_HOME} ${config})
file(SHA256 ${SOURCE_DIR}/app.ini ini_before)
file(SHA256 ${SOURCE_DIR}/app.xml xml_before)
run(${WORK_DIR}/cmake-build/settings_app)
if(NOT last_output MATCHES "settings ok")
  message(FATAL_ERROR "settings_app printed: ${last_output}")
endif()
file(READ ${config}/IniSettings/app.ini saved_ini)
file(READ ${config}/XmlSettings/app.xml saved_xml)
if(NOT saved_ini MATCHES "Size=200" OR NOT saved_xml MATCHES "Width=\"1024\"")
  message(FATAL_ERROR "the user's files lack the changes:\n${saved_ini}\n${saved_xml}")
endif()
file(SHA256 ${SOURCE_DIR}/app.ini ini_after)
file(SHA256 ${SOURCE_DIR}/app.xml xml_after)
if(NOT ini_before STREQUAL ini_after OR NOT xml_before STREQUAL xml_after)
  message(FATAL_ERROR "the settings application changed its source files")
endif()
unset(ENV{XDG_CONFIG_HOME})

set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run(pkg-config --cflags --libs nwclasses)
string(STRIP "${last_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
# The .pc file leaves the language version to the user: a later one than the library's
# C++20 builds, an earlier one stops at the headers' own message.
run(${CXX_COMPILER} -std=c++23 -DNW_EXPECT_CXX23 ${SOURCE_DIR}/main.cpp ${flags}
    -o ${WORK_DIR}/pkg-consumer)
if(flags MATCHES "-std=")
  message(FATAL_ERROR "pkg-config --cflags gives a language version: ${flags}")
endif()
execute_process(COMMAND ${CXX_COMPILER} -std=c++17 -fsyntax-only ${SOURCE_DIR}/main.cpp ${flags}
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(rc EQUAL 0 OR NOT err MATCHES "NwClasses needs C\\+\\+20 or later")
  message(FATAL_ERROR "a C++17 build of the headers did not stop with the C++20 message:\n${err}")
endif()
run(${WORK_DIR}/pkg-consumer)
if(NOT last_output MATCHES "consumer ok")
  message(FATAL_ERROR "pkg-config consumer printed: ${last_output}")
endif()
unset(ENV{LD_LIBRARY_PATH})

# The installed host finds its libraries and the expert on its own; nwsettings hands the
# command on to it.
if(WITH_HOST)
  if(NOT PREFIX)
    run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component gui)
  endif()
  unset(ENV{NWSETTINGS_EXPERT})
  run(${prefix}/bin/nwsettings gallery)
  if(NOT last_output MATCHES "Settings unit")
    message(FATAL_ERROR "installed nwsettings gallery printed: ${last_output}")
  endif()
  # The widgets bound to settings, found with the GUI component.
  if(EXISTS ${prefix}/include/nw/NwSettingsQt.h)
    run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/qt -B ${WORK_DIR}/qt-consumer -G ${GENERATOR}
        -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
        -DCMAKE_PREFIX_PATH=${prefix})
    run(${CMAKE_COMMAND} --build ${WORK_DIR}/qt-consumer)
    set(ENV{QT_QPA_PLATFORM} offscreen)
    run(${WORK_DIR}/qt-consumer/qt_consumer)
    if(NOT last_output MATCHES "qt consumer ok")
      message(FATAL_ERROR "the NwSettingsQt consumer printed: ${last_output}")
    endif()
  endif()
endif()
message(STATUS "consumer built both ways")

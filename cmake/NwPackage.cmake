# Debian packages of the install components: `cpack -G DEB` in the build folder writes
#   libnwclasses1      runtime      the runtime library
#   libnwclasses-dev   development  headers, CMake package, pkg-config file, API reference
#   nwsettings         tools        the command line (no Qt) and its man page
#   nwsettings-gui     gui          the program with the expert's dialogs (Qt 6 Widgets)
# each depending on the packages of the components it needs and, through dpkg-shlibdeps,
# on the system libraries its programs and libraries link.
set(CPACK_PACKAGE_NAME nwsettings)
set(CPACK_PACKAGE_VENDOR "Keldans")
set(CPACK_PACKAGE_CONTACT "NwSettings maintainers <nwsettings@keldans.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Settings framework for C++ applications and its code-generating expert")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The packages' own libraries, for dpkg-shlibdeps to find where the programs link them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)

set(CPACK_COMPONENTS_ALL runtime development tools)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libnwclasses1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The registry store loads SQLite when it is first used, so no link shows that need.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libsqlite3-0")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "NwClasses runtime library\nSettings groups and their storages: INI files, XML files and the registry.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libnwclasses-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "NwClasses development files\nHeaders, the CMake package NwSettings, the pkg-config file nwclasses and the API reference.")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME nwsettings)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
    "NwSettings command line\nWrites settings units and C++ settings headers for existing INI, XML and registry sources; needs no Qt.")
if(TARGET nwsettings-gui)
  list(APPEND CPACK_COMPONENTS_ALL gui)
  set(CPACK_DEBIAN_GUI_PACKAGE_NAME nwsettings-gui)
  set(CPACK_COMPONENT_GUI_DEPENDS tools runtime)
  set(CPACK_DEBIAN_GUI_DESCRIPTION
      "NwSettings dialogs and wizard\nThe structure editor, the source dialog and the settings unit wizard of the expert (Qt 6).")
endif()
include(CPack)

# The packaging test: the packages of this build, unpacked into a scratch root, with the
# consumer test run against it.
if(NW_BUILD_TESTS AND NOT NW_SANITIZE AND NOT CMAKE_CROSSCOMPILING)
  find_program(NW_DPKG_DEB dpkg-deb)
  if(NW_DPKG_DEB)
    add_test(NAME package.deb
             COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
                     -DWORK_DIR=${PROJECT_BINARY_DIR}/package-test
                     -DCONSUMER_DIR=${PROJECT_SOURCE_DIR}/tests/consumer
                     -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
                     -DGENERATOR=${CMAKE_GENERATOR} -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
                     -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
                     -DWITH_HOST=$<TARGET_EXISTS:NwSettingsHost>
                     -P ${PROJECT_SOURCE_DIR}/tests/package/run.cmake)
    set_tests_properties(package.deb PROPERTIES TIMEOUT 600 RESOURCE_LOCK install-tree)
  endif()
endif()

# Installs the project in four components, so that a packager can split them (cpack makes
# one Debian package of each, see NwPackage.cmake):
#   runtime      the runtime library libNwClasses
#   development  its headers, the CMake package (find_package(NwSettings COMPONENTS ...)),
#                the pkg-config file nwclasses and the API reference
#   tools        the command line nwsettings (no Qt) with the expert's core, its targets
#                file for the CMake package, and its man page
#   gui          nwsettings-gui with the expert's dialogs and the tools-API library, and
#                NwSettingsQt (widgets bound to settings; its header goes with the others)
include(CMakePackageConfigHelpers)

install(TARGETS NwClasses EXPORT NwSettingsTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
                NAMELINK_COMPONENT development
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The programs have targets files of their own, installed with them: the package config
# finds each where its component is installed (nwsettings_generate_header runs
# NwSettings::nwsettings).
if(TARGET nwsettings)
  install(TARGETS nwsettings EXPORT NwSettingsToolsTargets
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  install(TARGETS NwSettingsExpertCore
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT tools
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  install(EXPORT NwSettingsToolsTargets NAMESPACE NwSettings::
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/NwSettings COMPONENT tools)
endif()
if(TARGET nwsettings-gui)
  install(TARGETS nwsettings-gui EXPORT NwSettingsGuiTargets
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT gui)
  install(TARGETS NwSettingsExpert NwToolsAPI
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT gui
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT gui)
endif()
# The widgets bound to settings go with the other Qt parts; their header with the others.
if(TARGET NwSettingsQt)
  install(TARGETS NwSettingsQt EXPORT NwSettingsGuiTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT gui NAMELINK_COMPONENT development
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT gui)
  install(FILES ${PROJECT_SOURCE_DIR}/qt/include/nw/NwSettingsQt.h
                ${PROJECT_SOURCE_DIR}/qt/include/nw/NwSettingsDialog.h
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/nw COMPONENT development)
endif()
if(TARGET nwsettings-gui OR TARGET NwSettingsQt)
  install(EXPORT NwSettingsGuiTargets NAMESPACE NwSettings::
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/NwSettings COMPONENT gui)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/runtime/include/nw
                  ${PROJECT_SOURCE_DIR}/runtime/platform/include/nw
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT NwSettingsTargets NAMESPACE NwSettings::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/NwSettings COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/NwSettingsConfig.cmake.in
  ${PROJECT_BINARY_DIR}/NwSettingsConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/NwSettings)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/NwSettingsConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/NwSettingsConfig.cmake
              ${PROJECT_BINARY_DIR}/NwSettingsConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/NwSettingsGenerate.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/NwSettings COMPONENT development)
# The .pc file finds the prefix relative to itself: one ".." per component of the libdir.
string(REPLACE "/" ";" nw_libdir_parts "${CMAKE_INSTALL_LIBDIR}")
set(NW_PC_UP "")
foreach(part ${nw_libdir_parts})
  string(APPEND NW_PC_UP "/..")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/nwclasses.pc.in ${PROJECT_BINARY_DIR}/nwclasses.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/nwclasses.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)

# The consumer test installs this build into a scratch prefix and builds a tiny project
# against it, once through find_package and once through pkg-config.
if(NW_BUILD_TESTS AND NOT NW_SANITIZE AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME install.consumer
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
                   -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/tests/consumer
                   -DWORK_DIR=${PROJECT_BINARY_DIR}/consumer-test
                   -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
                   -DGENERATOR=${CMAKE_GENERATOR} -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
                   -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
                   -DWITH_HOST=$<TARGET_EXISTS:NwSettingsHost>
                   -P ${PROJECT_SOURCE_DIR}/tests/consumer/run.cmake)
  set_tests_properties(install.consumer PROPERTIES TIMEOUT 300)

  # The project built inside a consumer project, by add_subdirectory and by FetchContent,
  # as the user guide shows it.
  add_test(NAME subproject.consumer
           COMMAND ${CMAKE_COMMAND} -DGUIDE=${PROJECT_SOURCE_DIR}/docs/user-guide.md
                   -DPROJECT_DIR=${PROJECT_SOURCE_DIR}
                   -DCONSUMER_DIR=${PROJECT_SOURCE_DIR}/tests/consumer
                   -DWORK_DIR=${PROJECT_BINARY_DIR}/subproject-test
                   -DGENERATOR=${CMAKE_GENERATOR} -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
                   -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
                   -P ${PROJECT_SOURCE_DIR}/tests/subproject/run.cmake)
  set_tests_properties(subproject.consumer PROPERTIES TIMEOUT 900)
endif()

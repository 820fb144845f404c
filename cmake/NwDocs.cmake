# The API reference of the runtime's public headers: the target `docs` (built with the
# project when Doxygen is found) writes it as HTML into <build>/docs/html with Doxygen,
# from the headers' own comments, and fails on any warning; the development component
# installs it.
find_package(Doxygen)
if(NOT DOXYGEN_FOUND)
  message(STATUS "Doxygen not found: no API reference (target docs)")
  return()
endif()
set(DOXYGEN_PROJECT_NAME NwClasses)
set(DOXYGEN_PROJECT_NUMBER ${PROJECT_VERSION})
set(DOXYGEN_PROJECT_BRIEF "Settings groups and their storages: INI files, XML, the registry")
set(DOXYGEN_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/docs)
set(DOXYGEN_FILE_PATTERNS *.h)
set(DOXYGEN_RECURSIVE YES)
set(DOXYGEN_EXTRACT_ALL YES)
set(DOXYGEN_EXTRACT_STATIC YES)
set(DOXYGEN_GENERATE_HTML YES)
set(DOXYGEN_GENERATE_LATEX NO)
set(DOXYGEN_HAVE_DOT NO)
set(DOXYGEN_QUIET YES)
set(DOXYGEN_FULL_PATH_NAMES YES)
set(DOXYGEN_STRIP_FROM_PATH ${PROJECT_SOURCE_DIR}/runtime/include
                            ${PROJECT_SOURCE_DIR}/runtime/platform/include)
set(DOXYGEN_STRIP_FROM_INC_PATH ${DOXYGEN_STRIP_FROM_PATH})
# The headers' comments are plain "//" lines written to be read as they stand: a filter
# makes them documentation comments with every character that Doxygen would take for
# markup escaped.
set(DOXYGEN_MARKDOWN_SUPPORT NO)
set(DOXYGEN_INPUT_FILTER "sed -f ${PROJECT_SOURCE_DIR}/cmake/doxygen-comments.sed")
# The export and class macros, as the compiler sees them.
set(DOXYGEN_MACRO_EXPANSION YES)
set(DOXYGEN_EXPAND_ONLY_PREDEF YES)
set(DOXYGEN_PREDEFINED
    "NW_API="
    "NW_EXPORTED_CLASS(x)=public:"
    "NW_INTERFACES(...)="
    "NW_DECLARE_EXCEPTION(Self,Base)=class Self : public Base { public: using Base::Base\; }\;"
    "NW_CLASS(x)="
    "NW_SETTINGS_GROUP(...)=public:")
set(DOXYGEN_WARN_LOGFILE ${PROJECT_BINARY_DIR}/docs/warnings.txt)
set(DOXYGEN_WARN_AS_ERROR FAIL_ON_WARNINGS)
doxygen_add_docs(docs ${PROJECT_SOURCE_DIR}/runtime/include ${PROJECT_SOURCE_DIR}/runtime/platform/include
                 ALL COMMENT "Writing the API reference (Doxygen)")
install(DIRECTORY ${PROJECT_BINARY_DIR}/docs/html/
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/api COMPONENT development)
if(NW_BUILD_TESTS)
  # Doxygen once more on the same configuration: it must write the reference without a
  # single warning.
  add_test(NAME docs.api_reference
           COMMAND ${CMAKE_COMMAND} -DDOXYGEN=${DOXYGEN_EXECUTABLE}
                   -DDOXYFILE=${PROJECT_BINARY_DIR}/Doxyfile.docs
                   -DLOG=${PROJECT_BINARY_DIR}/docs/warnings.txt
                   -P ${PROJECT_SOURCE_DIR}/tests/docs/check_api_reference.cmake)
endif()

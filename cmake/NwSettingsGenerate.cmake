# nwsettings_generate_header(<target> SOURCE <source> [INI|XML|XML_TEXT|REGISTRY]
#                            HEADER <name.h> [NAMESPACE <name>] [STORAGE_PATH <path>]
#                            [TYPES <PATH=TYPE>...] [LISTS] [CASCADE])
#
# Generates the C++ settings header <name.h> for <target> while it builds, with the
# program NwSettings::nwsettings: from an INI file, an XML file, XML text or a registry
# key (SOURCE is then the text or the key, such as HKEY_CURRENT_USER\Software\MyApp).
# Without a kind, a SOURCE ending in .xml is an XML file and any other an INI file. The
# header's folder is added to the target's include path, so the target's sources say
# #include "<name.h>". The header's namespace is NAMESPACE (an identifier), else <name>
# without ".h"; an INI or XML storage keeps its settings in the user's configuration file
# (<config>/<namespace>/<source file name>) unless STORAGE_PATH names a fixed file.
# TYPES gives settings their value types as "nwsettings generate --type" does (each
# PATH=TYPE, such as Window\Maximized=Boolean), LISTS makes each run of numbered settings
# one list setting (--lists). CASCADE makes a header that loads and saves through a
# TSettingsCascade of that user's file (--cascade): the system-wide files' values and locks
# and the overrides of the run apply; only for INI and XML files, and not with
# STORAGE_PATH. Every value reaches the program as one argument, blanks and ";" included.
#
# The header is made again when an INI or XML source file changes and when the arguments
# change; a registry key or an XML text is read as the build finds it, and the build cannot
# know when a registry key changed: build the header's target again after such a change
# (or touch its CMakeLists.txt).
function(nwsettings_generate_header target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "INI;XML;XML_TEXT;REGISTRY;LISTS;CASCADE"
                        "SOURCE;HEADER;STORAGE_PATH;NAMESPACE" "TYPES")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "nwsettings_generate_header: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT DEFINED ARG_SOURCE OR ARG_SOURCE STREQUAL "" OR NOT ARG_HEADER)
    message(FATAL_ERROR "nwsettings_generate_header: give SOURCE and HEADER")
  endif()
  if(NOT TARGET NwSettings::nwsettings)
    message(FATAL_ERROR "nwsettings_generate_header: the program NwSettings::nwsettings "
                        "is not part of this NwSettings package")
  endif()
  set(kinds 0)
  foreach(kind INI XML XML_TEXT REGISTRY)
    if(ARG_${kind})
      math(EXPR kinds "${kinds} + 1")
      set(source_kind ${kind})
    endif()
  endforeach()
  if(kinds GREATER 1)
    message(FATAL_ERROR "nwsettings_generate_header: give at most one of INI, XML, XML_TEXT, "
                        "REGISTRY")
  elseif(kinds EQUAL 0)
    if(ARG_SOURCE MATCHES "\\.[xX][mM][lL]$")
      set(source_kind XML)
    else()
      set(source_kind INI)
    endif()
  endif()
  if(DEFINED ARG_NAMESPACE AND NOT ARG_NAMESPACE MATCHES "^[A-Za-z][A-Za-z0-9_]*$")
    message(FATAL_ERROR "nwsettings_generate_header: NAMESPACE '${ARG_NAMESPACE}' is no "
                        "identifier")
  endif()
  if(DEFINED ARG_STORAGE_PATH AND ARG_STORAGE_PATH STREQUAL "")
    message(FATAL_ERROR "nwsettings_generate_header: STORAGE_PATH needs a path")
  endif()
  if(ARG_CASCADE AND DEFINED ARG_STORAGE_PATH)
    message(FATAL_ERROR "nwsettings_generate_header: give CASCADE or STORAGE_PATH, not both: "
                        "a cascade keeps the user's configuration file")
  endif()
  if(ARG_CASCADE AND NOT (source_kind STREQUAL "INI" OR source_kind STREQUAL "XML"))
    message(FATAL_ERROR "nwsettings_generate_header: CASCADE is for INI and XML files")
  endif()

  # The arguments of the program, one list element each: a ";" inside a value is written
  # $<SEMICOLON>, which the custom command turns back into ";" within that one argument.
  set(depends NwSettings::nwsettings)
  set(source "${ARG_SOURCE}")
  if(source_kind STREQUAL "INI" OR source_kind STREQUAL "XML")
    get_filename_component(source "${ARG_SOURCE}" ABSOLUTE)
    string(REPLACE ";" "$<SEMICOLON>" source "${source}")
    list(APPEND depends "${source}")
    string(TOLOWER "--${source_kind}" option)
  elseif(source_kind STREQUAL "XML_TEXT")
    string(REPLACE ";" "$<SEMICOLON>" source "${source}")
    set(option --xml-text)
  else()
    string(REPLACE ";" "$<SEMICOLON>" source "${source}")
    set(option --registry)
  endif()
  get_filename_component(header_name "${ARG_HEADER}" NAME)
  set(unit "${header_name}")
  if(DEFINED ARG_NAMESPACE)
    set(unit "${ARG_NAMESPACE}.h")
  endif()
  set(arguments generate --lang cpp ${option} "${source}" --unit "${unit}")
  if(DEFINED ARG_STORAGE_PATH)
    string(REPLACE ";" "$<SEMICOLON>" storage_path "${ARG_STORAGE_PATH}")
    list(APPEND arguments --storage-path "${storage_path}")
  endif()
  if(ARG_LISTS)
    list(APPEND arguments --lists)
  endif()
  if(ARG_CASCADE)
    list(APPEND arguments --cascade)
  endif()
  foreach(type IN LISTS ARG_TYPES)
    list(APPEND arguments --type "${type}")
  endforeach()

  set(folder ${CMAKE_CURRENT_BINARY_DIR}/nwsettings_headers/${target})
  set(header ${folder}/${header_name})
  # The arguments as a file that changes only when they do: the header depends on it, so
  # that a changed option makes it again under every generator.
  set(arguments_file ${folder}/${header_name}.arguments)
  set(written "")
  if(EXISTS ${arguments_file})
    file(READ ${arguments_file} written)
  endif()
  if(NOT written STREQUAL "${arguments}")
    file(WRITE ${arguments_file} "${arguments}")
  endif()
  list(APPEND depends ${arguments_file})
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND NwSettings::nwsettings ${arguments} -o ${header}
    DEPENDS ${depends}
    COMMENT "Generating the settings header ${header_name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${header})
  target_include_directories(${target} PRIVATE ${folder})
endfunction()

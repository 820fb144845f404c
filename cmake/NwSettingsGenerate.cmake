# nwsettings_generate_header(<target> SOURCE <source> [INI|XML|XML_TEXT|REGISTRY]
#                            HEADER <name.h> [STORAGE_PATH <path>])
#
# Generates the C++ settings header <name.h> for <target> while it builds, with the
# program NwSettings::nwsettings: from an INI file, an XML file, XML text or a registry
# key (SOURCE is then the text or the key, such as HKEY_CURRENT_USER\Software\MyApp).
# Without a kind, a SOURCE ending in .xml is an XML file and any other an INI file. The
# header is made again whenever the source file changes, and its folder is added to the
# target's include path, so the target's sources say #include "<name.h>". The header's
# namespace is <name> without ".h"; an INI or XML storage keeps its settings in the user's
# configuration file (<config>/<name>/<source file name>) unless STORAGE_PATH names a
# fixed file.
function(nwsettings_generate_header target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "INI;XML;XML_TEXT;REGISTRY" "SOURCE;HEADER;STORAGE_PATH"
                        "")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "nwsettings_generate_header: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_SOURCE OR NOT ARG_HEADER)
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

  set(depends NwSettings::nwsettings)
  if(source_kind STREQUAL "INI" OR source_kind STREQUAL "XML")
    get_filename_component(source ${ARG_SOURCE} ABSOLUTE)
    list(APPEND depends ${source})
    string(TOLOWER "--${source_kind}" option)
  else()
    set(source "${ARG_SOURCE}")
    if(source_kind STREQUAL "XML_TEXT")
      set(option --xml-text)
    else()
      set(option --registry)
    endif()
  endif()
  set(storage_path)
  if(DEFINED ARG_STORAGE_PATH)
    set(storage_path --storage-path "${ARG_STORAGE_PATH}")
  endif()

  get_filename_component(header_name ${ARG_HEADER} NAME)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/nwsettings_headers/${target})
  set(header ${folder}/${header_name})
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND NwSettings::nwsettings generate --lang cpp ${option} "${source}"
            --unit ${header_name} ${storage_path} -o ${header}
    DEPENDS ${depends}
    COMMENT "Generating the settings header ${header_name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${header})
  target_include_directories(${target} PRIVATE ${folder})
endfunction()

# Checks that installed headers compile on their own: for each header a source that
# includes only it, built into an object library of `target`'s settings.
#   nw_add_header_check(NAME <object library> LINK <target> HEADERS <nw/...h> ...)
# NW_GUI_HEADERS are the installed headers that need Qt: the Qt consumer checks them, the
# other consumers every other header.
set(NW_GUI_HEADERS nw/NwSettingsQt.h nw/NwSettingsDialog.h)

# The installed headers below the include folder of `target`, relative to it (nw/...).
function(nw_installed_headers target out)
  get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  set(found "")
  foreach(dir IN LISTS dirs)
    file(GLOB_RECURSE headers LIST_DIRECTORIES false RELATIVE ${dir} ${dir}/nw/*.h)
    list(APPEND found ${headers})
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "no installed headers found in ${dirs}")
  endif()
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(nw_add_header_check)
  cmake_parse_arguments(arg "" "NAME;LINK" "HEADERS" ${ARGN})
  set(sources "")
  foreach(header IN LISTS arg_HEADERS)
    string(MAKE_C_IDENTIFIER ${header} stem)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${arg_NAME}/${stem}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "#include <${header}>\n")
    list(APPEND sources ${source})
  endforeach()
  add_library(${arg_NAME} OBJECT ${sources})
  target_link_libraries(${arg_NAME} PRIVATE ${arg_LINK})
endfunction()

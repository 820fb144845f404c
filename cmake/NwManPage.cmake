# Writes the man page of nwsettings from the program's own help texts, so that the two
# cannot drift: the program's --help, then each command's --help, as preformatted text.
# Usage: cmake -DPROGRAM=<nwsettings> -DOUTPUT=<nwsettings.1> -DVERSION=<x.y.z> -P NwManPage.cmake
function(help_of out)
  execute_process(COMMAND ${PROGRAM} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${ARGN} --help exited with ${rc}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The text as roff lines that are printed as they stand: backslashes and minus signs
# escaped, a line starting with a control character guarded.
function(roff_text out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} ".nf\n${text}.fi\n" PARENT_SCOPE)
endfunction()

help_of(program_help)
roff_text(description "${program_help}")
# The commands, from the "Commands:" lines of the program's help.
string(REGEX MATCH "\nCommands:\n(  [^\n]*\n)+" listing "${program_help}")
string(REGEX MATCHALL "\n  [a-z]+ " names "${listing}")
set(commands "")
foreach(name IN LISTS names)
  string(STRIP "${name}" name)
  help_of(help ${name})
  roff_text(text "${help}")
  string(APPEND commands ".SS ${name}\n${text}")
endforeach()

file(WRITE ${OUTPUT}
".TH NWSETTINGS 1 \"\" \"NwSettings ${VERSION}\" \"User Commands\"
.SH NAME
nwsettings \\- write the settings unit for an existing settings source
.SH DESCRIPTION
${description}.SH COMMANDS
${commands}.SH EXIT STATUS
0 on success, 1 when the command failed (one line on standard error), 2 for bad usage
(the problem and a usage line on standard error).
.SH SEE ALSO
The program nwsettings\\-gui (package nwsettings\\-gui) runs the commands that show
dialogs; the command line reference docs/cli.md of the NwSettings sources.
")

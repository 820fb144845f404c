// The describe command: the settings of the structure inferred from a source, one block
// each, with type, default, range and description.
#pragma once

#include "CliCommands.h"

namespace nw::cli {

// The command's entry in the program's command table. It writes the settings of the built
// structure in the walk's order (a group's settings, then its sub-groups'): for each its
// path in the source (the groups' storage names and its own name joined by "\"), type,
// default (the source's value), the range of its type and its description, and with
// --cascade where the application's cascade takes its value from and whether it is locked;
// each line in Printable form.
TCommand DescribeCommand();

}  // namespace nw::cli

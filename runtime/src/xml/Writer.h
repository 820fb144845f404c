// The writer of the XML text form: one line, double-quoted values with entity texts, one
// space after each attribute, and the short form for elements without children.
#pragma once

#include <string>

#include "nw/MyXML.h"

namespace nw::detail {

// Appends every attribute as name="value" followed by one space.
void AppendAttributes(std::string& out, const TMyXMLAttributes& attributes);
// Appends an element and everything below it, walking the tree without recursion.
void AppendElement(std::string& out, TMyXMLNode& element);

}  // namespace nw::detail

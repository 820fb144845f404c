// The writer of the XML text form: one line, double-quoted values with entity texts, one
// space after each attribute, and the short form for elements without children.
#pragma once

#include <string>
#include <string_view>

#include "nw/MyXML.h"

namespace nw::detail {

class TRawText;

// Appends every attribute as name="value" followed by one space.
void AppendAttributes(std::string& out, const TMyXMLAttributes& attributes);
// Appends an element and everything below it, walking the tree without recursion: on one
// line, or with an `indentUnit` (such as two blanks), each element below it on a line of
// its own after `lineBreak`, indented by one unit per level.
void AppendElement(std::string& out, TMyXMLNode& element);
void AppendElement(TRawText& out, TMyXMLNode& element, std::string_view indentUnit = {},
                   std::string_view lineBreak = "\n");
// Appends the text as it stands.
void AppendText(TRawText& out, std::string_view text);

}  // namespace nw::detail

// The reader of the XML text form. Each call reads one object from the start of its text
// and changes the target as it goes: what was read before a failure stays. Every mismatch
// raises EXMLParseError "Error parsing XML" with the line and column where reading stopped.
#pragma once

#include <cstddef>
#include <string_view>

#include "nw/MyXML.h"

namespace nw::detail {

// "<", name, attributes, then "/>" or ">" with children and the end tag.
void ReadElement(TMyXMLNode& node, std::string_view text);
// Elements up to the first "</", each appended to the list before it is read.
void ReadChildList(TMyXMLNodes& list, std::string_view text);
// Name/value pairs up to a name that is empty, each added or replaced.
void ReadAttributeList(TMyXMLAttributes& list, std::string_view text);
// "<?xml", an optional version, an optional encoding (UTF-8 only), an optional standalone
// flag, "?>".
void ReadDeclaration(IMyXMLDeclaration& declaration, std::string_view text);
// An optional declaration and one element, which replaces the document's root. Returns
// the offset in `text` just after the root element, where what follows it begins.
size_t ReadDocument(IMyXMLDocument& document, std::string_view text);

// Whether the reader gives `name` back as it stands, as an element or attribute name: not
// empty, no tab at its start (passed over as space), none of the blank, "/", "<", "=" and
// ">" that end a name, and no line break (which reading a file turns into a blank).
bool IsReadableName(std::string_view name) noexcept;

}  // namespace nw::detail

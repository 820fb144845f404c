/*
 * Turns a typed key name into a root key and path, and prints a registry branch as an indented
 * tree. The parsed key goes to WriteRegistryListing, which confirms that it exists, prints its
 * name and starts a depth-first walk. One TRegistry object serves the whole walk, so each level
 * collects its sub-key names and closes its key before going deeper. Every value is turned into
 * text by DescribeRegValue, which falls back to hex bytes when the data does not fit its type.
 */
#include "RegistryListing.h"

#include <cstring>
#include <ostream>

#include "StructureTree.h"
#include "nw/platform/Classes.h"
#include "nw/platform/SysUtils.h"

namespace nw::cli {

TRegKeyText ParseRegKeyText(std::string_view text) {
  std::optional<TRegKeyName> parsed = ParseRegKeyName(text, TKeyTextKind::ktTyped);
  if (!parsed)
    throw Exception("The key " + Printable(text) +
                    " does not begin with a root key: " + TypedRootKeyForms());
  TRegKeyText key;
  key.RootKey = parsed->RootKey;
  key.RootName = RootKeyName(parsed->RootKey);
  // A bare root key gets the path "\", the form that the listing tests for.
  key.Path = parsed->Path.empty() ? "\\" : std::string(parsed->Path);
  // A last "\" names the same key (HKEY_CURRENT_USER\Software\ is \Software); kept, it would
  // put an empty key name into the paths of the keys below.
  if (key.Path.size() > 1 && key.Path.back() == '\\') key.Path.pop_back();
  return key;
}

namespace {

std::string_view TypeName(TRegValueType type) {
  switch (type) {
    case TRegValueType::rtNone:
      return "REG_NONE";
    case TRegValueType::rtSz:
      return "REG_SZ";
    case TRegValueType::rtExpandSz:
      return "REG_EXPAND_SZ";
    case TRegValueType::rtBinary:
      return "REG_BINARY";
    case TRegValueType::rtDword:
      return "REG_DWORD";
    case TRegValueType::rtDwordBigEndian:
      return "REG_DWORD_BIG_ENDIAN";
    case TRegValueType::rtLink:
      return "REG_LINK";
    case TRegValueType::rtMultiSz:
      return "REG_MULTI_SZ";
    case TRegValueType::rtResourceList:
      return "REG_RESOURCE_LIST";
    case TRegValueType::rtFullResourceDescriptor:
      return "REG_FULL_RESOURCE_DESCRIPTOR";
    case TRegValueType::rtResourceRequirementsList:
      return "REG_RESOURCE_REQUIREMENTS_LIST";
    case TRegValueType::rtQword:
      return "REG_QWORD";
  }
  // Reached for a type number outside the enumeration; DescribeRegValue takes the empty name as
  // the sign to print the number.
  return {};
}

std::string Quoted(std::string_view text) { return "\"" + Printable(text) + "\""; }

std::string HexBytes(std::string_view data) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // The bytes must be unsigned: a negative char would give an index outside kHex. The byte 0xff
  // gives "ff".
  for (unsigned char c : data) {
    if (!out.empty()) out += ' ';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// The little-endian number in `data`, which holds exactly `size` bytes.
uint64_t LittleEndian(std::string_view data) {
  uint64_t value = 0;
  // Goes from the last byte to the first: 2a 01 00 00 gives 0, 0, 1, then 1 * 256 + 42 = 298.
  for (size_t i = data.size(); i-- > 0;) value = (value << 8) | static_cast<unsigned char>(data[i]);
  return value;
}

void ListKey(TRegistry& registry, const std::string& path, const std::string& indent,
             std::ostream& out) {
  // A key that cannot be opened is passed over, so its name stands without contents and the walk
  // goes on with its siblings.
  if (!registry.OpenKeyReadOnly(path)) return;
  TStringList values;
  registry.GetValueNames(values);
  for (int i = 0; i < values.Count(); ++i) {
    // A value that cannot be read still gets its line, with "?" for the data.
    std::optional<TRegValue> value = registry.ReadValue(values[i]);
    out << indent << (values[i].empty() ? std::string("(Default)") : Printable(values[i])) << " = "
        << (value ? DescribeRegValue(*value) : std::string("?")) << "\n";
  }
  TStringList keys;
  registry.GetKeyNames(keys);
  // The recursive calls open their keys on this same object, so this key is closed first; the
  // names needed below are already in `keys`.
  registry.CloseKey();
  // For the root, "\" becomes empty, so that a sub-key's path is "\Software" and not "\\Software".
  const std::string base = path == "\\" ? std::string() : path;
  for (int i = 0; i < keys.Count(); ++i) {
    out << indent << Printable(keys[i]) << "\\\n";
    ListKey(registry, base + "\\" + keys[i], indent + "  ", out);
  }
}

}  // namespace

std::string DescribeRegValue(const TRegValue& value) {
  std::string name(TypeName(value.Type));
  // An unnamed type with the number 42 is shown as REG_TYPE_42.
  if (name.empty()) name = "REG_TYPE_" + IntToStr(static_cast<int64_t>(value.Type));
  std::string_view data = value.Data;
  switch (value.Type) {
    case TRegValueType::rtSz:
    case TRegValueType::rtExpandSz:
      return name + " " + Quoted(data);
    case TRegValueType::rtDword:
      // Data of any other length is not read as a number but leaves the switch and is shown as hex
      // bytes.
      if (data.size() == 4) return name + " " + IntToStr(static_cast<int64_t>(LittleEndian(data)));
      break;
    case TRegValueType::rtQword:
      // Printed as unsigned, so values from 2^63 on do not turn negative.
      if (data.size() == 8) return name + " " + std::to_string(LittleEndian(data));
      break;
    case TRegValueType::rtMultiSz: {
      std::string list;
      size_t start = 0;
      // Cuts the data at each NUL: the four bytes a, NUL, b, NUL give "a", "b", and start = 4 then
      // ends the loop. A last string without a NUL runs to the end of the data.
      while (start < data.size()) {
        size_t end = data.find('\0', start);
        if (end == std::string_view::npos) end = data.size();
        list += (list.empty() ? " " : ", ") + Quoted(data.substr(start, end - start));
        start = end + 1;
      }
      return name + list;
    }
    default:
      break;
  }
  return data.empty() ? name : name + " " + HexBytes(data);
}

void WriteRegistryListing(const TRegKeyText& key, std::ostream& out) {
  TRegistry registry;
  registry.SetRootKey(key.RootKey);
  // Tested before anything is printed; ListKey would pass over a missing key in silence, which
  // would look like an empty one.
  if (!registry.KeyExists(key.Path))
    throw Exception("The key " + key.RootName + Printable(key.Path) + " does not exist");
  out << key.RootName << (key.Path == "\\" ? std::string() : Printable(key.Path)) << "\n";
  ListKey(registry, key.Path, "  ", out);
}

}  // namespace nw::cli

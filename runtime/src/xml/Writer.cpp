#include "Writer.h"

#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "Entities.h"
#include "Tree.h"

namespace nw::detail {

using Tree = TXMLTreeAccess;

namespace {

// The most bytes an integer's digits take ("-2147483648").
constexpr size_t kMaxIntegerText = 11;

// The text is written in two passes: the first adds up how many bytes it takes at most
// (exactly, for 8-bit texts), the second writes it into a buffer of that size. So a
// document's text is made in one piece, without growing a string along the way.
class TTextWriter {
 public:
  TTextWriter()
      : settings_(FormatSettings()),
        // Digits, signs and the "E" need no escapes; the separator may.
        floatBound_(kMaxFloatText *
                    EncodedSize(std::string_view(&settings_.DecimalSeparator, 1))) {}

  size_t AttributesBound(const TMyXMLAttributes& attributes) const {
    size_t size = 0;
    const char* bytes = Tree::ValueBytes(attributes);
    for (int32_t i = 0; i < Tree::Count(attributes); ++i) {
      const TXMLValueSlot slot = Tree::SlotAt(attributes, i);
      size += Tree::NameAt(attributes, i).size() + 4;  // name="value" and a space
      switch (slot.Kind()) {
        case TVarType::varString:
          size += EncodedSize(std::string_view(bytes + slot.Start, slot.Size()));
          break;
        case TVarType::varShortInt:
        case TVarType::varSmallint:
        case TVarType::varInteger: size += kMaxIntegerText; break;
        case TVarType::varDouble: size += floatBound_; break;
        // A UTF-16 unit gives at most 3 bytes of UTF-8, each at most 6 once escaped.
        case TVarType::varOleStr: size += 18 * (slot.Size() / 2); break;
        case TVarType::varEmpty: break;
      }
    }
    return size;
  }

  char* WriteAttributes(char* w, const TMyXMLAttributes& attributes) const {
    const char* bytes = Tree::ValueBytes(attributes);
    for (int32_t i = 0; i < Tree::Count(attributes); ++i) {
      w = Put(w, Tree::NameAt(attributes, i));
      *w++ = '=';
      *w++ = '"';
      const TXMLValueSlot slot = Tree::SlotAt(attributes, i);
      switch (slot.Kind()) {
        case TVarType::varString:
          w = WriteEncoded(w, std::string_view(bytes + slot.Start, slot.Size()));
          break;
        case TVarType::varShortInt:
        case TVarType::varSmallint:
        case TVarType::varInteger:
          // An integer's digits need no escapes.
          w = std::to_chars(w, w + kMaxIntegerText, int32_t(slot.Start)).ptr;
          break;
        case TVarType::varDouble: {
          double number;
          std::memcpy(&number, bytes + slot.Start, sizeof number);
          char text[kMaxFloatText];
          w = WriteEncoded(w, std::string_view(text, size_t(FloatToText(number, text, settings_) - text)));
          break;
        }
        case TVarType::varOleStr:
        case TVarType::varEmpty: w = WriteEncoded(w, attributes.ValueAt(i).AsString()); break;
      }
      *w++ = '"';
      *w++ = ' ';
    }
    return w;
  }

  // An element's start tag: "<", the name, a space, the attributes, then ">" when it has
  // children and "/>" when it has none.
  size_t StartTagBound(TMyXMLNode& node) const {
    return Tree::Name(node).size() + 4 + AttributesBound(Tree::Attributes(node));
  }
  char* WriteStartTag(char* w, TMyXMLNode& node, bool hasChildren) const {
    *w++ = '<';
    w = Put(w, Tree::Name(node));
    *w++ = ' ';
    w = WriteAttributes(w, Tree::Attributes(node));
    if (!hasChildren) *w++ = '/';
    *w++ = '>';
    return w;
  }
  static size_t EndTagBound(TMyXMLNode& node) { return Tree::Name(node).size() + 3; }
  static char* WriteEndTag(char* w, TMyXMLNode& node) {
    *w++ = '<';
    *w++ = '/';
    w = Put(w, Tree::Name(node));
    *w++ = '>';
    return w;
  }

 private:
  static char* Put(char* w, std::string_view text) {
    std::memcpy(w, text.data(), text.size());
    return w + text.size();
  }

  const TFormatSettings& settings_;
  const size_t floatBound_;
};

bool HasChildren(TMyXMLNode& node) {
  TMyXMLNodes* children = Tree::ChildrenIfMade(node);
  return children && Tree::Count(*children) > 0;
}

// Visits an element and everything below it in document order, walking the tree with a
// stack of its own: start(node) for every element, end(node) after the children of each
// element that has children.
template <class Start, class End>
void WalkElement(TMyXMLNode& element, Start start, End end) {
  struct TFrame {
    TMyXMLNode* Node;
    int32_t Next;
  };
  start(element);
  if (!HasChildren(element)) return;
  std::vector<TFrame> stack{{&element, 0}};
  while (!stack.empty()) {
    TFrame& top = stack.back();
    TMyXMLNodes& children = *Tree::ChildrenIfMade(*top.Node);
    if (top.Next < Tree::Count(children)) {
      TMyXMLNode& child = Tree::Node(children, top.Next++);
      start(child);
      if (HasChildren(child)) stack.push_back({&child, 0});
    } else {
      end(*top.Node);
      stack.pop_back();
    }
  }
}

// Makes room for `bound` more bytes at the end of `out`, lets `write` fill them from the
// start, and keeps what it wrote.
template <class Write>
void AppendBounded(std::string& out, size_t bound, Write write) {
  const size_t at = out.size();
  out.resize(at + bound);
  char* const start = out.data() + at;
  const char* const end = write(start);
  out.resize(at + size_t(end - start));
}

}  // namespace

void AppendAttributes(std::string& out, const TMyXMLAttributes& attributes) {
  const TTextWriter writer;
  AppendBounded(out, writer.AttributesBound(attributes),
                [&](char* w) { return writer.WriteAttributes(w, attributes); });
}

void AppendElement(std::string& out, TMyXMLNode& element) {
  const TTextWriter writer;
  size_t bound = 0;
  WalkElement(
      element, [&](TMyXMLNode& node) { bound += writer.StartTagBound(node); },
      [&](TMyXMLNode& node) { bound += TTextWriter::EndTagBound(node); });
  AppendBounded(out, bound, [&](char* w) {
    WalkElement(
        element, [&](TMyXMLNode& node) { w = writer.WriteStartTag(w, node, HasChildren(node)); },
        [&](TMyXMLNode& node) { w = TTextWriter::WriteEndTag(w, node); });
    return w;
  });
}

}  // namespace nw::detail

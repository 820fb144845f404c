#include "Writer.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "Entities.h"
#include "Tree.h"

namespace nw::detail {

using Tree = TXMLTreeAccess;

void AppendAttributes(std::string& out, const TMyXMLAttributes& attributes) {
  const char* bytes = Tree::ValueBytes(attributes);
  for (int32_t i = 0; i < Tree::Count(attributes); ++i) {
    out += Tree::NameAt(attributes, i);
    out += "=\"";
    const TXMLValueSlot slot = Tree::SlotAt(attributes, i);
    switch (slot.Kind()) {
      case TVarType::varString:
        AppendEncoded(out, std::string_view(bytes + slot.Start, slot.Size()));
        break;
      case TVarType::varShortInt:
      case TVarType::varSmallint:
      case TVarType::varInteger: {
        // An integer's digits need no escapes.
        char digits[16];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, int32_t(slot.Start)).ptr);
        break;
      }
      case TVarType::varDouble: {
        double number;
        std::memcpy(&number, bytes + slot.Start, sizeof number);
        AppendEncoded(out, FloatToStr(number));
        break;
      }
      default: AppendEncoded(out, attributes.ValueAt(i).AsString());
    }
    out += "\" ";
  }
}

namespace {

bool HasChildren(TMyXMLNode& node) {
  TMyXMLNodes* children = Tree::ChildrenIfMade(node);
  return children && Tree::Count(*children) > 0;
}

// Writes the start tag; an element without children is written in the short form.
void AppendStartTag(std::string& out, TMyXMLNode& node) {
  out += '<';
  out += Tree::Name(node);
  out += ' ';
  AppendAttributes(out, Tree::Attributes(node));
  out += HasChildren(node) ? ">" : "/>";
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

// About the length of an element's text (a little more when few values need escapes), so
// that the text is written into one buffer instead of a growing one.
size_t EstimatedTextSize(TMyXMLNode& element) {
  size_t size = 0;
  WalkElement(
      element,
      [&](TMyXMLNode& node) {
        size += 2 * Tree::Name(node).size() + 6;
        const TMyXMLAttributes& attributes = Tree::Attributes(node);
        for (int32_t i = 0; i < Tree::Count(attributes); ++i) {
          const TXMLValueSlot slot = Tree::SlotAt(attributes, i);
          const bool text = slot.Kind() == TVarType::varString;
          size += Tree::NameAt(attributes, i).size() + (text ? slot.Size() : 24) + 4;
        }
      },
      [](TMyXMLNode&) {});
  return size + size / 8;
}

}  // namespace

// Writes an element and everything below it.
void AppendElement(std::string& out, TMyXMLNode& element) {
  out.reserve(out.size() + EstimatedTextSize(element));
  WalkElement(element, [&](TMyXMLNode& node) { AppendStartTag(out, node); },
              [&](TMyXMLNode& node) {
                out += "</";
                out += Tree::Name(node);
                out += '>';
              });
}


}  // namespace nw::detail

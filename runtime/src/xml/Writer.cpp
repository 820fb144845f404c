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

// Writes the text form through a sink, which is first given about the room the text needs
// (Estimate: exact while no value needs escapes), so that a document's text is mostly
// made in one piece.
class TTextWriter {
 public:
  TTextWriter()
      : settings_(FormatSettings()),
        plainSeparator_(static_cast<unsigned char>(settings_.DecimalSeparator) >= 32 &&
                        std::string_view("&<>\"'").find(settings_.DecimalSeparator) ==
                            std::string_view::npos) {}

  static size_t AttributesEstimate(const TMyXMLAttributes& attributes) {
    size_t size = 0;
    for (int32_t i = 0; i < Tree::Count(attributes); ++i) {
      const TXMLValueSlot slot = Tree::SlotAt(attributes, i);
      const bool text = slot.Kind() == TVarType::varString;
      size += Tree::NameAt(attributes, i).size() + 4 + (text ? slot.Size() : 24);
    }
    return size;
  }

  void WriteAttributes(TTextSink& sink, const TMyXMLAttributes& attributes) const {
    const char* bytes = Tree::ValueBytes(attributes);
    for (int32_t i = 0; i < Tree::Count(attributes); ++i) {
      const std::string_view name = Tree::NameAt(attributes, i);
      sink.Ensure(name.size() + 2);
      sink.Put(name);
      sink.Put("=\"");
      const TXMLValueSlot slot = Tree::SlotAt(attributes, i);
      switch (slot.Kind()) {
        case TVarType::varString:
          WriteEncoded(sink, std::string_view(bytes + slot.Start, slot.Size()));
          break;
        case TVarType::varShortInt:
        case TVarType::varSmallint:
        case TVarType::varInteger: {
          // An integer's digits need no escapes.
          sink.Ensure(kMaxIntegerText);
          char*& w = sink.W();
          w = std::to_chars(w, w + kMaxIntegerText, int32_t(slot.Start)).ptr;
          break;
        }
        case TVarType::varDouble: {
          double number;
          std::memcpy(&number, bytes + slot.Start, sizeof number);
          char text[kMaxFloatText];
          const char* end = FloatToText(number, text, settings_);
          if (plainSeparator_) {  // digits, signs and the "E" need no escapes
            sink.Ensure(kMaxFloatText);
            sink.Put(std::string_view(text, size_t(end - text)));
          } else {
            WriteEncoded(sink, std::string_view(text, size_t(end - text)));
          }
          break;
        }
        case TVarType::varOleStr:
        case TVarType::varEmpty:
          WriteEncoded(sink, attributes.ValueAt(i).AsString());
          break;
      }
      sink.Ensure(2);
      sink.Put("\" ");
    }
  }

  // An element's start tag: "<", the name, a space, the attributes, then ">" when it has
  // children and "/>" when it has none; about as long as its end tag and itself.
  static size_t ElementEstimate(TMyXMLNode& node) {
    return 2 * Tree::Name(node).size() + 6 + AttributesEstimate(Tree::Attributes(node));
  }
  void WriteStartTag(TTextSink& sink, TMyXMLNode& node, bool hasChildren) const {
    const std::string& name = Tree::Name(node);
    sink.Ensure(name.size() + 2);
    sink.Put("<");
    sink.Put(name);
    sink.Put(" ");
    WriteAttributes(sink, Tree::Attributes(node));
    sink.Ensure(2);
    sink.Put(hasChildren ? ">" : "/>");
  }
  static void WriteEndTag(TTextSink& sink, TMyXMLNode& node) {
    const std::string& name = Tree::Name(node);
    sink.Ensure(name.size() + 3);
    sink.Put("</");
    sink.Put(name);
    sink.Put(">");
  }

 private:
  const TFormatSettings& settings_;
  // Whether the decimal separator is written as it stands.
  const bool plainSeparator_;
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

}  // namespace

void AppendAttributes(std::string& out, const TMyXMLAttributes& attributes) {
  TTextSink sink(out, TTextWriter::AttributesEstimate(attributes));
  TTextWriter().WriteAttributes(sink, attributes);
  sink.Finish();
}

namespace {

// Starts a new line indented `depth` times by `unit`.
void PutLineStart(TTextSink& sink, std::string_view lineBreak, std::string_view unit,
                  int32_t depth) {
  sink.Ensure(lineBreak.size() + unit.size() * size_t(depth));
  sink.Put(lineBreak);
  for (int32_t i = 0; i < depth; ++i) sink.Put(unit);
}

// Appends an element and everything below it to a string or a raw text: all on one line,
// or with an `indentUnit`, every element below it on a line of its own, indented once
// per level, and each end tag of an element with children on one too.
template <class Out>
void AppendElementTo(Out& out, TMyXMLNode& element, std::string_view indentUnit,
                     std::string_view lineBreak) {
  size_t estimate = 0;
  WalkElement(
      element, [&](TMyXMLNode& node) { estimate += TTextWriter::ElementEstimate(node); },
      [](TMyXMLNode&) {});
  TTextSink sink(out, estimate + estimate / 8);
  const TTextWriter writer;
  if (indentUnit.empty()) {
    WalkElement(
        element, [&](TMyXMLNode& node) { writer.WriteStartTag(sink, node, HasChildren(node)); },
        [&](TMyXMLNode& node) { TTextWriter::WriteEndTag(sink, node); });
  } else {
    int32_t depth = 0;
    WalkElement(
        element,
        [&](TMyXMLNode& node) {
          if (&node != &element) PutLineStart(sink, lineBreak, indentUnit, depth);
          const bool hasChildren = HasChildren(node);
          writer.WriteStartTag(sink, node, hasChildren);
          if (hasChildren) ++depth;
        },
        [&](TMyXMLNode& node) {
          PutLineStart(sink, lineBreak, indentUnit, --depth);
          TTextWriter::WriteEndTag(sink, node);
        });
  }
  sink.Finish();
}

}  // namespace

void AppendElement(std::string& out, TMyXMLNode& element) { AppendElementTo(out, element, {}, {}); }
void AppendElement(TRawText& out, TMyXMLNode& element, std::string_view indentUnit,
                   std::string_view lineBreak) {
  AppendElementTo(out, element, indentUnit, lineBreak);
}

void AppendText(TRawText& out, std::string_view text) {
  TTextSink sink(out, text.size());
  sink.Put(text);
  sink.Finish();
}

}  // namespace nw::detail

#include "Parser.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "Entities.h"
#include "Tree.h"

namespace nw::detail {

namespace {

using Tree = TXMLTreeAccess;

// Characters that end a name.
constexpr std::array<bool, 256> kEndsName = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : std::string_view(" /<=>")) table[c] = true;
  return table;
}();

// The failure at `offset` of `text`: lines end at line feeds.
EXMLParseError ParseErrorAt(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  int32_t line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  return EXMLParseError(line, int32_t(offset - lineStart + 1), offset);
}

// Reads the text form of XML objects. Made for one SetAsString call; holds a view of the
// text being read and the position of the next character. Nested elements are read with a
// stack of open elements rather than by recursion, and nesting is bounded.
class TParser {
 public:
  // Takes a non-empty text and starts at its first character; an empty text changes nothing.
  void LoadText(std::string_view text) {
    if (text.empty()) return;
    text_ = text;
    pos_ = 0;
  }

  void SkipSpaces() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }

  bool Matches(std::string_view token) {
    SkipSpaces();
    return StartsWith(text_.substr(pos_), token);
  }

  bool Accept(std::string_view token) {
    if (!Matches(token)) return false;
    pos_ += token.size();
    return true;
  }

  void Expect(std::string_view token) {
    if (!Accept(token)) Fail();
  }

  // The characters up to a blank, "/", "<", "=" or ">" (tabs belong to a name); may be empty.
  std::string_view ReadName() {
    SkipSpaces();
    size_t end = pos_;
    while (end < text_.size() && !kEndsName[static_cast<unsigned char>(text_[end])]) ++end;
    std::string_view name = text_.substr(pos_, end - pos_);
    pos_ = end;
    return name;
  }

  // "=" and a quote (blanks may stand before the "=" only), the value up to the same
  // quote, as it stands in the text.
  std::string_view ReadRawValue() {
    SkipSpaces();
    if (text_.size() - pos_ < 2 || text_[pos_] != '=') Fail();
    const char quote = text_[pos_ + 1];
    if (quote != '"' && quote != '\'') Fail();
    pos_ += 2;
    size_t end = text_.find(quote, pos_);
    if (end == std::string_view::npos) Fail();
    std::string_view value = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    return value;
  }

  // ReadRawValue with the entity texts replaced.
  std::string ReadQuotedValue() { return DecodeEntities(ReadRawValue()); }

  // The attributes are gathered first and then added together, so that the list takes
  // just the room they need; those read before a failure are added all the same.
  void ReadAttributeList(TMyXMLAttributes& list, std::string_view text) {
    LoadText(text);
    found_.clear();
    try {
      for (;;) {
        std::string_view name = ReadName();
        if (name.empty()) break;
        std::string_view value = ReadRawValue();
        found_.push_back({name, value});
      }
    } catch (const EXMLParseError&) {
      Tree::AddParsed(list, found_);
      throw;
    }
    Tree::AddParsed(list, found_);
  }

  void ReadDeclaration(IMyXMLDeclaration& declaration, std::string_view text) {
    LoadText(text);
    Expect("<?xml");
    if (Accept("version")) declaration.SetVersion(ReadQuotedValue());
    if (Accept("encoding")) ReadEncoding();
    if (Accept("standalone")) declaration.SetStandAlone(ReadQuotedValue() == "yes");
    Expect("?>");
  }

  size_t ReadDocument(IMyXMLDocument& document, std::string_view text) {
    LoadText(text);
    if (Matches("<?")) ReadDeclaration(*document.GetDeclaration(), {});
    IPtr<TMyXMLNode> root(new TMyXMLNode(std::string(), nullptr));
    document.SetNode(root);
    ReadElement(*root, {});
    return pos_;
  }

  void ReadElement(TMyXMLNode& node, std::string_view text) {
    LoadText(text);
    if (ReadStartTag(node)) ReadContent(Tree::Children(node), &node, 1);
  }

  void ReadChildList(TMyXMLNodes& list, std::string_view text) {
    LoadText(text);
    ReadContent(list, nullptr, 0);
  }

 private:
  [[noreturn]] void Fail() const { throw ParseErrorAt(text_, pos_); }

  // The name of an encoding in quotes, which must be UTF-8 in any letter case.
  void ReadEncoding() {
    const size_t start = pos_;
    if (!SameTextAscii(ReadQuotedValue(), "UTF-8")) {
      pos_ = start;
      Fail();
    }
  }

  // Reads "<", the name and the attributes, then ">" or "/>". True when the element has
  // content (children and an end tag) to read.
  bool ReadStartTag(TMyXMLNode& node) {
    Expect("<");
    node.SetName(std::string(ReadName()));
    ReadAttributeList(Tree::Attributes(node), {});
    if (Accept(">")) return true;
    Expect("/>");
    return false;
  }

  // "</" + name + ">" with nothing inside; blanks before it are skipped.
  void ExpectEndTag(std::string_view name) {
    Expect("</");
    if (!text_.substr(pos_).starts_with(name)) Fail();
    pos_ += name.size();
    if (pos_ >= text_.size() || text_[pos_] != '>') Fail();
    ++pos_;
  }

  // Reads children into `list` up to a "</". When `element` is given (the list's owner at
  // nesting level `level`), its end tag follows; otherwise reading stops before the "</".
  // Each child is appended before it is read, so a failure leaves it partly read.
  void ReadContent(TMyXMLNodes& list, TMyXMLNode* element, int level) {
    struct TFrame {
      TMyXMLNodes* List;
      TMyXMLNode* Element;
      int Level;
    };
    std::vector<TFrame> stack{{&list, element, level}};
    while (!stack.empty()) {
      TFrame top = stack.back();
      if (Matches("</")) {
        if (!top.Element) return;
        ExpectEndTag(Tree::Name(*top.Element));
        stack.pop_back();
        continue;
      }
      if (top.Level >= kMaxXMLDepth) Fail();
      TMyXMLNode& child = Tree::Append(*top.List, std::string());
      if (ReadStartTag(child)) stack.push_back({&Tree::Children(child), &child, top.Level + 1});
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
  // The attributes of the start tag being read.
  std::vector<TParsedAttribute> found_;
};

}  // namespace

bool IsReadableName(std::string_view name) noexcept {
  if (name.empty() || name.front() == '\t') return false;
  for (char c : name)
    if (kEndsName[static_cast<unsigned char>(c)] || c == '\n' || c == '\r') return false;
  return true;
}

void ReadElement(TMyXMLNode& node, std::string_view text) { TParser().ReadElement(node, text); }

void ReadChildList(TMyXMLNodes& list, std::string_view text) {
  TParser().ReadChildList(list, text);
}

void ReadAttributeList(TMyXMLAttributes& list, std::string_view text) {
  TParser().ReadAttributeList(list, text);
}

void ReadDeclaration(IMyXMLDeclaration& declaration, std::string_view text) {
  TParser().ReadDeclaration(declaration, text);
}

size_t ReadDocument(IMyXMLDocument& document, std::string_view text) {
  return TParser().ReadDocument(document, text);
}

}  // namespace nw::detail

namespace nw {

EXMLParseError::EXMLParseError(int32_t line, int32_t column, size_t offset, std::string fileName)
    : EMyXML("Error parsing XML"),
      line_(line),
      column_(column),
      offset_(offset),
      fileName_(std::move(fileName)) {
  described_ = Message() + " (" + Place() + ")";
}

EXMLParseError::EXMLParseError(std::string message, const EXMLParseError& place)
    : EMyXML(std::move(message)),
      line_(place.line_),
      column_(place.column_),
      offset_(place.offset_),
      fileName_(place.fileName_),
      described_(Message()) {}

std::string EXMLParseError::Place() const {
  std::string place = fileName_.empty() ? "" : "in file '" + fileName_ + "', ";
  return place + "line " + std::to_string(line_) + ", column " + std::to_string(column_);
}

}  // namespace nw

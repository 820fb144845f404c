// The document and its declaration; reading and writing files.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "Entities.h"
#include "Parser.h"
#include "Writer.h"
#include "nw/MyXML.h"
#include "nw/platform/FileUtils.h"

namespace nw {

std::string TMyXMLDeclaration::GetAsString() {
  return "<?xml version=\"" + version_ + "\" standalone=\"" + (standAlone_ ? "yes" : "no") +
         "\" ?>";
}

void TMyXMLDeclaration::SetAsString(const std::string& text) {
  detail::ReadDeclaration(*this, text);
}

TMyXMLDocument::TMyXMLDocument(std::shared_ptr<TFileSystem> fileSystem)
    : fileSystem_(std::move(fileSystem)), declaration_(new TMyXMLDeclaration) {}

namespace {

// Appends the text as it stands to a string or a raw text.
void Append(std::string& out, std::string_view text) { out += text; }
void Append(detail::TRawText& out, std::string_view text) { detail::AppendText(out, text); }

// Appends the document's text, the declaration's followed by the root's and the text
// after the root, to a string or a raw text. A root of the library's own class is written
// straight after the declaration, instead of into a text of its own that is then copied;
// any other goes through its text form. With an `indentUnit` (raw texts, that is files,
// only) the root starts a line of its own, the elements are indented (AppendElement), the
// text after the root starts a line of its own, and the text ends with a line break.
template <class Out>
void AppendDocument(Out& out, TMyXMLDocument& document, std::string_view indentUnit = {},
                    std::string_view lineBreak = "\n") {
  const IPtr<IMyXMLNode> root = document.GetNode();
  if (!root) throw EMyXML("Cannot write an XML document that has no root element");
  Append(out, document.GetDeclaration()->GetAsString());
  if (!indentUnit.empty()) Append(out, lineBreak);
  auto* own = dynamic_cast<TMyXMLNode*>(root.get());
  if (own && typeid(*own) == typeid(TMyXMLNode)) {
    if constexpr (std::is_same_v<Out, detail::TRawText>)
      detail::AppendElement(out, *own, indentUnit, lineBreak);
    else
      detail::AppendElement(out, *own);
  } else {
    Append(out, root->GetAsString());
  }
  std::string_view afterRoot = document.GetAfterRoot();
  if (indentUnit.empty()) {
    Append(out, afterRoot);
    return;
  }
  // The line breaks that an indented file had before its text after the root are the
  // writer's own, so each rewrite gives it the same one line break.
  afterRoot.remove_prefix(std::min(afterRoot.size(), afterRoot.find_first_not_of(" \t\r\n")));
  Append(out, lineBreak);
  if (afterRoot.empty()) return;
  Append(out, afterRoot);
  if (!afterRoot.ends_with('\n')) Append(out, lineBreak);
}

// What follows the root element in a text, from `offset` on; empty when that is only
// blanks and line breaks, which a save need not keep.
std::string_view AfterRoot(std::string_view text, size_t offset) {
  const std::string_view rest = text.substr(std::min(offset, text.size()));
  return rest.find_first_not_of(" \t\r\n") == std::string_view::npos ? std::string_view() : rest;
}

}  // namespace

std::string TMyXMLDocument::GetAsString() {
  std::string text;
  AppendDocument(text, *this);
  return text;
}

void TMyXMLDocument::SetAsString(const std::string& text) {
  // A failed reading leaves a new, partly read root, and nothing after it.
  afterRoot_.clear();
  afterRoot_ = AfterRoot(text, detail::ReadDocument(*this, text));
}

namespace {

// Passes over a UTF-8 byte-order mark at the start of a file's contents.
void DropByteOrderMark(std::string& contents) {
  if (contents.starts_with("\xEF\xBB\xBF")) contents.erase(0, 3);
}

// Calls `line(start, length)` for every line of a file's contents, in order: a line ends at
// a line feed, and a carriage return just before it belongs to no line. A last line
// without line feed counts too; an empty file has no lines. Returns what the last call
// returned, or true for no lines; a call returning false ends the walk.
template <class Line>
bool ForEachLine(std::string_view contents, Line line) {
  for (size_t r = 0; r < contents.size();) {
    size_t end = contents.find('\n', r);
    const bool found = end != std::string_view::npos;
    if (!found) end = contents.size();
    const size_t lineEnd = found && end > r && contents[end - 1] == '\r' ? end - 1 : end;
    if (!line(r, lineEnd - r)) return false;
    r = end + 1;
  }
  return true;
}

// Turns a file's contents, in place, into its lines each with one blank in front.
void JoinLines(std::string& contents) {
  if (contents.empty()) return;
  char* data = contents.data();
  size_t w = 0;
  bool first = true;
  // Every line moves to `w`, which never passes the line's own start.
  ForEachLine(contents, [&](size_t start, size_t length) {
    if (!first) data[w++] = ' ';
    first = false;
    if (w != start) std::memmove(data + w, data + start, length);
    w += length;
    return true;
  });
  contents.resize(w);
  contents.insert(contents.begin(), ' ');
}

// The line and column in a file's contents of the byte at `offset` in their joined text
// (see JoinLines); the blank in front of a line counts as the end of the line before it.
std::pair<int32_t, int32_t> PlaceInFile(std::string_view contents, size_t offset) {
  int32_t line = 0;
  size_t blank = 0;  // the offset of the blank in front of `line`
  size_t nextBlank = 0;
  ForEachLine(contents, [&](size_t, size_t length) {
    ++line;
    blank = nextBlank;
    nextBlank = blank + 1 + length;
    return offset > nextBlank;
  });
  if (line == 0) return {1, 1};
  return {line, int32_t(std::max<size_t>(offset - blank, 1))};
}

// The last bytes of a file's contents, kept while its lines are joined so that what follows
// the root can be given back with its line breaks: a copy of the whole file would add its
// size to every load.
constexpr size_t kKeptEnd = 1 << 20;

// The part of a file's contents that became the last `length` bytes of their joined text
// (see JoinLines), found in `end`, the file's last bytes (`whole` when they are all of
// it): the line break that ends the file was dropped, and every other one (a line feed,
// with the carriage return before it) became one blank. None when that part begins
// before `end` does.
std::optional<std::string_view> EndBeforeJoining(std::string_view end, bool whole, size_t length) {
  size_t i = end.size();
  if (i > 0 && end[i - 1] == '\n') {
    --i;
    if (i > 0 && end[i - 1] == '\r') --i;
  }
  for (; length > 0; --length) {
    if (i == 0) return std::nullopt;
    --i;
    if (end[i] != '\n') continue;
    if (i == 0 && !whole) return std::nullopt;  // a carriage return may stand before it
    if (i > 0 && end[i - 1] == '\r') --i;
  }
  return end.substr(i);
}

// The exception for a failure at `offset` of the joined text of `fileName`, which is read
// again through `fileSystem` to find the line and column there.
EXMLParseError ParseErrorInFile(TFileSystem& fileSystem, const std::string& fileName,
                                size_t offset) {
  std::string contents;
  TFileStamp stamp;
  try {
    ReadFileContents(fileSystem, fileName, contents, stamp);
  } catch (const EInOutError&) {
    // A file gone meanwhile: the place counts in the joined text.
    contents.clear();
  }
  DropByteOrderMark(contents);
  auto [line, column] = PlaceInFile(contents, offset);
  if (contents.empty()) column = int32_t(std::max<size_t>(offset, 1));
  return EXMLParseError(line, column, offset, fileName);
}

}  // namespace

void TMyXMLDocument::LoadFromFile(const std::string& fileName) {
  std::string contents;
  TFileStamp stamp;
  if (!ReadFileContents(FileSystem(), fileName, contents, stamp))
    throw EInOutError::FromErrno("Cannot open", fileName, ENOENT);
  LoadXMLDocumentText(*this, std::move(contents), fileName);
}

void LoadXMLDocumentText(IMyXMLDocument& document, std::string contents,
                         const std::string& fileName, TFileSystem* fileSystem) {
  DropByteOrderMark(contents);
  // The library's own document keeps what follows its root as the file has it, line
  // breaks included; a text after the root of more than the kept end keeps its line
  // breaks as the blanks they read as.
  auto* own = dynamic_cast<TMyXMLDocument*>(&document);
  const bool whole = contents.size() <= kKeptEnd;
  const std::string end =
      own ? contents.substr(contents.size() - std::min(contents.size(), kKeptEnd)) : "";
  JoinLines(contents);
  try {
    document.SetAsString(contents);
  } catch (const EXMLParseError& e) {
    TFileSystem& rereadThrough = fileSystem ? *fileSystem
                                 : own      ? own->FileSystem()
                                            : CurrentFileSystem();
    throw ParseErrorInFile(rereadThrough, fileName, e.Offset());
  }
  if (!own || own->GetAfterRoot().empty()) return;
  if (auto afterRoot = EndBeforeJoining(end, whole, own->GetAfterRoot().size()))
    own->SetAfterRoot(std::string(*afterRoot));
}

void TMyXMLDocument::SaveToFile(const std::string& fileName) {
  TFileLock lock(FileSystem(), fileName);
  SaveXMLDocument(*this, lock);
}

uint64_t SaveXMLDocument(IMyXMLDocument& document, const TFileLock& lock,
                         std::string_view indentUnit, std::string_view lineBreak) {
  // A derived document may give files another text form: it is asked for its text.
  auto* own = dynamic_cast<TMyXMLDocument*>(&document);
  if (!own || typeid(*own) != typeid(TMyXMLDocument)) {
    const std::string text = document.GetAsString();
    ReplaceFileContents(lock, text);
    return ContentsPrint(text);
  }
  // The library's own document is written into a text that is not filled ahead of the
  // writing, as a string would be, and dropped after the file is written.
  detail::TRawText text;
  AppendDocument(text, *own, indentUnit, lineBreak);
  ReplaceFileContents(lock, text.View());
  return ContentsPrint(text.View());
}

IPtr<IMyXMLDocument> NewXMLDocument(std::shared_ptr<TFileSystem> fileSystem) {
  return IPtr<IMyXMLDocument>(new TMyXMLDocument(std::move(fileSystem)));
}

}  // namespace nw

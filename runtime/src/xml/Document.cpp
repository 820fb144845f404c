// The document and its declaration; reading and writing files.
#include <cerrno>
#include <cstring>

#include "Parser.h"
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

TMyXMLDocument::TMyXMLDocument() : declaration_(new TMyXMLDeclaration) {}

std::string TMyXMLDocument::GetAsString() {
  if (!root_) throw EMyXML("Cannot write an XML document that has no root element");
  return declaration_->GetAsString() + root_->GetAsString();
}

void TMyXMLDocument::SetAsString(const std::string& text) {
  detail::ReadDocument(*this, text);
}

namespace {
// Turns a file's contents, in place, into its lines each with one blank in front: a line
// ends at a line feed, and a carriage return just before it is dropped. A last line
// without line feed counts too; an empty file has no lines.
void JoinLines(std::string& contents) {
  if (contents.empty()) return;
  const bool endsWithLineFeed = contents.back() == '\n';
  char* data = contents.data();
  const size_t size = contents.size();
  size_t w = 0;
  for (size_t r = 0; r < size;) {
    const void* found = std::memchr(data + r, '\n', size - r);
    size_t end = found ? size_t(static_cast<const char*>(found) - data) : size;
    size_t lineEnd = found && end > r && data[end - 1] == '\r' ? end - 1 : end;
    if (w != r) std::memmove(data + w, data + r, lineEnd - r);
    w += lineEnd - r;
    if (found) data[w++] = ' ';
    r = end + 1;
  }
  contents.resize(endsWithLineFeed ? w - 1 : w);
  contents.insert(contents.begin(), ' ');
}
}  // namespace

void TMyXMLDocument::LoadFromFile(const std::string& fileName) {
  std::string contents;
  TFileStamp stamp;
  if (!ReadFileContents(fileName, contents, stamp))
    throw EInOutError::FromErrno("Cannot open", fileName, ENOENT);
  JoinLines(contents);
  SetAsString(contents);
}

void TMyXMLDocument::SaveToFile(const std::string& fileName) {
  ReplaceFileContents(fileName, GetAsString());
}

IPtr<IMyXMLDocument> NewXMLDocument() { return IPtr<IMyXMLDocument>(new TMyXMLDocument); }

}  // namespace nw

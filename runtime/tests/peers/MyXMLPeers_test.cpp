// XML library against other XML readers: the text written for random trees is well-formed
// for xmllint, and pugixml reads it to the same names and values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <pugixml.hpp>
#include <random>

#include "TestFiles.h"
#include "nw/MyXML.h"

using namespace nw;

namespace {

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | (code >> 18));
    out += char(0x80 | ((code >> 12) & 0x3F));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

// Random trees of valid XML names and of values made of every character XML 1.0 allows.
class TTreeMaker {
 public:
  explicit TTreeMaker(uint32_t seed) : random_(seed) {}

  std::string Name() {
    static const std::vector<std::string> first = {"a",        "Z",        "_",
                                                   "\xC3\xA9", "\xD0\x96", "\xE5\x90\x8D"};
    static const std::vector<std::string> rest = {"b", "Y", "_",        "-",
                                                  ".", "7", "\xC3\xA9", "\xE5\x90\x8D"};
    std::string name = first[Pick(first.size())];
    for (size_t n = Pick(6); n > 0; --n) name += rest[Pick(rest.size())];
    return name;
  }

  std::string Value() {
    std::string value;
    for (size_t n = Pick(12); n > 0; --n) {
      uint32_t code;
      switch (Pick(6)) {
        case 0:
          code = "\t\n\r"[Pick(3)];
          break;
        case 1:
          code = 0x20 + uint32_t(Pick(0x5F));
          break;  // printable ASCII, specials too
        case 2:
          code = "&<>\"'"[Pick(5)];
          break;
        case 3:
          code = 0x80 + uint32_t(Pick(0xD800 - 0x80));
          break;
        case 4:
          code = 0xE000 + uint32_t(Pick(0xFFFE - 0xE000));
          break;
        default:
          code = 0x10000 + uint32_t(Pick(0x100000));
          break;
      }
      AppendUtf8(value, code);
    }
    return value;
  }

  void Fill(const IPtr<IMyXMLNode>& node, int depth) {
    for (size_t n = Pick(5); n > 0; --n) node->GetAttributes()->SetAttributes(Name(), Value());
    if (depth == 0) return;
    for (size_t n = Pick(4); n > 0; --n) Fill(node->GetChildren()->NewNode(Name()), depth - 1);
  }

 private:
  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
  std::mt19937 random_;
};

// Compares our tree with pugixml's reading of its text: names, attributes and children in
// order. Gives the first difference, or "".
std::string Difference(const IPtr<IMyXMLNode>& ours, const pugi::xml_node& theirs) {
  if (ours->GetName() != theirs.name()) return "name " + ours->GetName() + " / " + theirs.name();
  IPtr<IMyXMLAttributes> attrs = ours->GetAttributes();
  int32_t i = 0;
  for (pugi::xml_attribute a = theirs.first_attribute(); a; a = a.next_attribute(), ++i) {
    if (i >= attrs->GetCount()) return "extra attribute " + std::string(a.name());
    if (attrs->GetNames(i) != a.name()) return "attribute name " + attrs->GetNames(i);
    if (attrs->GetAttributes(i).AsString() != a.value()) return "value of " + attrs->GetNames(i);
  }
  if (i != attrs->GetCount()) return "missing attributes in " + ours->GetName();
  IPtr<IMyXMLNodes> children = ours->GetChildren();
  int32_t c = 0;
  for (pugi::xml_node child = theirs.first_child(); child; child = child.next_sibling(), ++c) {
    if (child.type() != pugi::node_element) return "non-element node";
    if (c >= children->GetCount()) return "extra child " + std::string(child.name());
    std::string inner = Difference(children->GetXMLNode(c), child);
    if (!inner.empty()) return inner;
  }
  if (c != children->GetCount()) return "missing children in " + ours->GetName();
  return "";
}

}  // namespace

TEST(XMLPeers, RandomTreesAreWellFormedAndReadTheSameByPugixml) {
  nw::testing::TTempDir dir;
  std::string files;
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    TTreeMaker maker(seed);
    IPtr<IMyXMLDocument> doc = NewXMLDocument();
    doc->SetNode(IPtr<IMyXMLNode>(new TMyXMLNode(maker.Name(), nullptr)));
    maker.Fill(doc->GetNode(), 4);
    std::string text = doc->GetAsString();

    pugi::xml_document theirs;
    pugi::xml_parse_result parsed =
        theirs.load_buffer(text.data(), text.size(), pugi::parse_escapes | pugi::parse_declaration,
                           pugi::encoding_utf8);
    ASSERT_TRUE(parsed) << "seed " << seed << ": " << parsed.description();
    EXPECT_EQ(Difference(doc->GetNode(), theirs.document_element()), "") << "seed " << seed;

    IPtr<IMyXMLDocument> back = NewXMLDocument();
    back->SetAsString(text);
    EXPECT_EQ(back->GetAsString(), text) << "seed " << seed;

    const std::string file = dir.File("tree" + std::to_string(seed) + ".xml");
    doc->SaveToFile(file);
    files += " '" + file + "'";
  }
  EXPECT_EQ(std::system(("xmllint --noout" + files).c_str()), 0);
}

// MyXML: node tree, text reader and writer, document and files.
#include "nw/MyXML.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "nw/platform/FileUtils.h"

namespace nw {

namespace detail {

// What a link to a node points at. The node clears it when it goes away, so every link
// made from it reads as none from then on.
class TXMLNodeAnchor {
 public:
  explicit TXMLNodeAnchor(TMyXMLNode* node) : node_(node) {}
  TMyXMLNode* Node() const noexcept { return node_; }
  void Detach() noexcept { node_ = nullptr; }

 private:
  TMyXMLNode* node_;
};

}  // namespace detail

namespace {

const char kParseError[] = "Error parsing XML";

// starts_with for the short tokens of the syntax, without a library call per test.
inline bool StartsWith(std::string_view text, std::string_view token) noexcept {
  if (text.size() < token.size()) return false;
  for (size_t i = 0; i < token.size(); ++i)
    if (text[i] != token[i]) return false;
  return true;
}

bool IsIntegerIndex(const TVariant& index) {
  TVarType t = index.VarType();
  return t == TVarType::varShortInt || t == TVarType::varSmallint || t == TVarType::varInteger;
}

bool IsNameIndex(const TVariant& index) {
  TVarType t = index.VarType();
  return t == TVarType::varString || t == TVarType::varOleStr;
}

// Nodes whose release was put off. Freeing a node frees its child list, which puts its
// nodes here instead of freeing them at once; the outermost release frees them one by one.
// So releasing a tree of any depth never nests deeper than one level.
struct TReleaseQueue {
  std::vector<IPtr<TMyXMLNode>> Pending;
  bool Draining = false;
};
thread_local TReleaseQueue releaseQueue;

void ReleaseNodes(std::vector<IPtr<TMyXMLNode>>& nodes) noexcept {
  TReleaseQueue& queue = releaseQueue;
  for (IPtr<TMyXMLNode>& node : nodes) queue.Pending.push_back(std::move(node));
  nodes.clear();
  if (queue.Draining) return;
  queue.Draining = true;
  while (!queue.Pending.empty()) {
    IPtr<TMyXMLNode> node = std::move(queue.Pending.back());
    queue.Pending.pop_back();
    node.reset();
  }
  queue.Draining = false;
}

// Characters that a value cannot hold as they are: the five specials and every character
// below code 32.
constexpr std::array<bool, 256> kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 32; ++c) table[size_t(c)] = true;
  for (unsigned char c : std::string_view("&<>\"'")) table[c] = true;
  return table;
}();

// Appends the text with the five special characters as entity texts and every character
// below code 32 (tab, line breaks, ...) as a decimal character reference, so that a value
// survives a file round trip in which line breaks become blanks.
void AppendEncoded(std::string& out, std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end) {
    const char* plain = p;
    while (p != end && !kNeedsEscape[static_cast<unsigned char>(*p)]) ++p;
    out.append(plain, size_t(p - plain));
    if (p == end) break;
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: {  // below 32: one or two decimal digits
        unsigned code = static_cast<unsigned char>(*p);
        out += "&#";
        if (code >= 10) out += char('0' + code / 10);
        out += char('0' + code % 10);
        out += ';';
      }
    }
    ++p;
  }
}

// Writes the UTF-8 form of a code point above 255 at `out`; returns the number of bytes.
size_t WriteUtf8(char* out, uint32_t code) {
  if (code < 0x800) {
    out[0] = char(0xC0 | (code >> 6));
    out[1] = char(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = char(0xE0 | (code >> 12));
    out[1] = char(0x80 | ((code >> 6) & 0x3F));
    out[2] = char(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (code >> 18));
  out[1] = char(0x80 | ((code >> 12) & 0x3F));
  out[2] = char(0x80 | ((code >> 6) & 0x3F));
  out[3] = char(0x80 | (code & 0x3F));
  return 4;
}

// Reads a numeric character reference "&#N;" or "&#xH;" at the start of `text`. On success
// writes the character at `out` (one byte up to code 255, UTF-8 above), adds the bytes
// written to `written` and returns the length of the reference; returns 0 for anything else
// (no digits, no ";", a surrogate, beyond U+10FFFF), which the caller keeps as it stands.
// The character is never longer than its reference.
size_t DecodeCharacterReference(std::string_view text, char* out, size_t& written) {
  if (text.size() < 4 || text[1] != '#') return 0;
  bool hex = text[2] == 'x';
  size_t i = hex ? 3 : 2;
  size_t digitsStart = i;
  uint32_t code = 0;
  for (; i < text.size() && i - digitsStart < 8; ++i) {
    char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') digit = unsigned(c - '0');
    else if (hex && c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
    else break;
    code = code * (hex ? 16 : 10) + digit;
  }
  if (i == digitsStart || i >= text.size() || text[i] != ';') return 0;
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code <= 0xFF) {
    *out = char(code);
    written += 1;
  } else {
    written += WriteUtf8(out, code);
  }
  return i + 1;
}

// One of the five entity texts of attribute values: the character it stands for and the
// length of its text; a length of 0 when the text is none of them.
struct TEntity {
  char Character = 0;
  size_t Length = 0;
};

inline TEntity MatchEntity(std::string_view text, std::string_view entity, char character) {
  return StartsWith(text, entity) ? TEntity{character, entity.size()} : TEntity{};
}

// The entity text that `text` (which starts with "&") starts with. The letter after the
// ampersand selects the one entity that can match.
TEntity EntityAt(std::string_view text) {
  if (text.size() < 4) return {};
  switch (text[1]) {
    case 'a':
      return text[2] == 'm' ? MatchEntity(text, "&amp;", '&') : MatchEntity(text, "&apos;", '\'');
    case 'l': return MatchEntity(text, "&lt;", '<');
    case 'g': return MatchEntity(text, "&gt;", '>');
    case 'q': return MatchEntity(text, "&quot;", '"');
    default: return {};
  }
}

// The value with the five entity texts and numeric character references replaced by their
// characters, left to right; what a replacement gives is never read again, so the text
// "&amp;lt;" gives "&lt;". An ampersand that starts nothing known stays as it is.
std::string DecodeEntities(std::string_view text) {
  std::string out(text);
  const char* read = static_cast<const char*>(std::memchr(text.data(), '&', text.size()));
  if (!read) return out;
  // The text before the first ampersand is in place already. Every replacement is shorter
  // than what it replaces, so the decoded text fits in the copy.
  const char* const end = text.data() + text.size();
  char* write = out.data() + (read - text.data());
  while (read != end) {
    if (*read != '&') {
      *write++ = *read++;
      continue;
    }
    std::string_view rest(read, size_t(end - read));
    size_t length = 0;
    if (TEntity entity = EntityAt(rest); entity.Length > 0) {
      *write++ = entity.Character;
      length = entity.Length;
    } else {
      size_t written = 0;
      length = DecodeCharacterReference(rest, write, written);
      write += written;
    }
    if (length == 0) {
      *write++ = '&';
      length = 1;
    }
    read += length;
  }
  out.resize(size_t(write - out.data()));
  return out;
}

void AppendAttributes(std::string& out, const TMyXMLAttributes& attributes) {
  for (int32_t i = 0; i < attributes.Count(); ++i) {
    const TAttrRec& attr = attributes.Entry(i);
    out += attr.Name;
    out += "=\"";
    if (const std::string* text = attr.Value.StringValue()) AppendEncoded(out, *text);
    else AppendEncoded(out, attr.Value.AsString());
    out += "\" ";
  }
}

bool HasChildren(TMyXMLNode& node) {
  TMyXMLNodes* children = node.ChildrenIfMade();
  return children && children->Count() > 0;
}

// Writes the start tag; an element without children is written in the short form.
void AppendStartTag(std::string& out, TMyXMLNode& node) {
  out += '<';
  out += node.Name();
  out += ' ';
  AppendAttributes(out, node.Attributes());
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
    TMyXMLNodes& children = *top.Node->ChildrenIfMade();
    if (top.Next < children.Count()) {
      TMyXMLNode& child = children.Node(top.Next++);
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
        size += 2 * node.Name().size() + 6;
        const TMyXMLAttributes& attributes = node.Attributes();
        for (int32_t i = 0; i < attributes.Count(); ++i) {
          const TAttrRec& attr = attributes.Entry(i);
          const std::string* text = attr.Value.StringValue();
          size += attr.Name.size() + (text ? text->size() : 24) + 4;
        }
      },
      [](TMyXMLNode&) {});
  return size + size / 8;
}

// Writes an element and everything below it.
void AppendElement(std::string& out, TMyXMLNode& element) {
  out.reserve(out.size() + EstimatedTextSize(element));
  WalkElement(element, [&](TMyXMLNode& node) { AppendStartTag(out, node); },
              [&](TMyXMLNode& node) {
                out += "</";
                out += node.Name();
                out += '>';
              });
}

// Characters that end a name.
constexpr std::array<bool, 256> kEndsName = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : std::string_view(" /<=>")) table[c] = true;
  return table;
}();

}  // namespace

// Reads the text form of XML objects. Made for one SetAsString call; holds a view of the
// text being read and the position of the next character. Nested elements are read with a
// stack of open elements rather than by recursion, and nesting is bounded.
class TMyXMLParser {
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

  // "=" and a quote (blanks may stand before the "=" only), the value up to the same quote.
  std::string ReadQuotedValue() {
    SkipSpaces();
    if (text_.size() - pos_ < 2 || text_[pos_] != '=') Fail();
    const char quote = text_[pos_ + 1];
    if (quote != '"' && quote != '\'') Fail();
    pos_ += 2;
    size_t end = text_.find(quote, pos_);
    if (end == std::string_view::npos) Fail();
    std::string value = DecodeEntities(text_.substr(pos_, end - pos_));
    pos_ = end + 1;
    return value;
  }

  void ReadAttributeList(TMyXMLAttributes& list, std::string_view text) {
    LoadText(text);
    for (;;) {
      std::string_view name = ReadName();
      if (name.empty()) return;
      list.SetByName(name, TVariant(ReadQuotedValue()));
    }
  }

  void ReadDeclaration(IMyXMLDeclaration& declaration, std::string_view text) {
    LoadText(text);
    Expect("<?xml");
    if (Accept("version")) declaration.SetVersion(ReadQuotedValue());
    if (Accept("standalone")) declaration.SetStandAlone(ReadQuotedValue() == "yes");
    Expect("?>");
  }

  void ReadDocument(IMyXMLDocument& document, std::string_view text) {
    LoadText(text);
    if (Matches("<?")) ReadDeclaration(*document.GetDeclaration(), {});
    IPtr<TMyXMLNode> root(new TMyXMLNode(std::string(), nullptr));
    document.SetNode(root);
    ReadElement(*root, {});
  }

  void ReadElement(TMyXMLNode& node, std::string_view text) {
    LoadText(text);
    if (ReadStartTag(node)) ReadContent(node.Children(), &node, 1);
  }

  void ReadChildList(TMyXMLNodes& list, std::string_view text) {
    LoadText(text);
    ReadContent(list, nullptr, 0);
  }

 private:
  [[noreturn]] static void Fail() { throw EMyXML(kParseError); }

  // Reads "<", the name and the attributes, then ">" or "/>". True when the element has
  // content (children and an end tag) to read.
  bool ReadStartTag(TMyXMLNode& node) {
    Expect("<");
    node.SetName(std::string(ReadName()));
    // Sibling elements of settings files tend to have as many attributes as each other.
    TMyXMLAttributes& attributes = node.Attributes();
    attributes.Reserve(std::min<size_t>(lastAttributeCount_, 1024));
    ReadAttributeList(attributes, {});
    lastAttributeCount_ = size_t(attributes.Count());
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
        ExpectEndTag(top.Element->Name());
        stack.pop_back();
        continue;
      }
      if (top.Level >= kMaxXMLDepth) Fail();
      TMyXMLNode& child = top.List->Append(std::string());
      if (ReadStartTag(child)) stack.push_back({&child.Children(), &child, top.Level + 1});
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
  size_t lastAttributeCount_ = 0;
};

// ---------------------------------------------------------------------------------------
// Links and the name index

namespace detail {

TXMLNodeLink::TXMLNodeLink(const IPtr<IMyXMLNode>& node) {
  if (!node) return;
  if (auto* own = dynamic_cast<TMyXMLNode*>(node.get())) {
    *this = TXMLNodeLink(*own);
  } else {
    foreign_ = node;
  }
}

TXMLNodeLink::TXMLNodeLink(TMyXMLNode& node) : anchor_(node.anchor_) {}

IPtr<IMyXMLNode> TXMLNodeLink::Get() const {
  if (anchor_) {
    TMyXMLNode* node = anchor_->Node();
    return node ? IPtr<IMyXMLNode>(node) : nullptr;
  }
  return foreign_;
}

namespace {
// Lists shorter than this are searched by scanning their hashes.
constexpr size_t kChainThreshold = 32;

uint32_t HashName(std::string_view name) noexcept {
  // Eight bytes at a time, each block mixed by a multiplication; the length is mixed in so
  // that names differing only in trailing zero bytes differ.
  uint64_t hash = 0x9E3779B97F4A7C15ull ^ name.size();
  const char* p = name.data();
  size_t n = name.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t block;
    std::memcpy(&block, p, 8);
    hash = (hash ^ block) * 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 32;
  }
  if (n > 0) {
    uint64_t block = 0;
    std::memcpy(&block, p, n);
    hash = (hash ^ block) * 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 32;
  }
  return uint32_t(hash);
}
}  // namespace

// The positions of each hash, as a chain running from the highest position down: an
// open-addressing table (linear probing) gives the highest position of a hash, and
// Previous[p] the next lower position with the same hash as p, or -1.
struct TXMLNameIndex::TChains {
  std::vector<int32_t> Slots;  // a position, or -1 for a free slot
  std::vector<int32_t> Previous;
  size_t Used = 0;

  size_t Mask() const noexcept { return Slots.size() - 1; }
  size_t Ideal(uint32_t hash) const noexcept {
    hash ^= hash >> 16;
    return size_t(hash * 0x45D9F3Bu) & Mask();
  }
  // The slot that holds the chain of `hash`, or the free slot where it would go.
  size_t SlotOf(uint32_t hash, const std::vector<uint32_t>& hashes) const noexcept {
    size_t slot = Ideal(hash);
    while (Slots[slot] >= 0 && hashes[size_t(Slots[slot])] != hash) slot = (slot + 1) & Mask();
    return slot;
  }
  int32_t Head(uint32_t hash, const std::vector<uint32_t>& hashes) const noexcept {
    return Slots[SlotOf(hash, hashes)];
  }

  // Rebuilds the chains of every position, in a table of room for at least `room`.
  void Rebuild(const std::vector<uint32_t>& hashes, size_t room) {
    size_t size = 16;
    while (size < 2 * room) size *= 2;
    Slots.assign(size, -1);
    Previous.assign(hashes.size(), -1);
    Used = 0;
    for (size_t p = 0; p < hashes.size(); ++p) PushHighest(int32_t(p), hashes);
  }

  // Adds position p, higher than every position of its hash, at the head of its chain.
  void PushHighest(int32_t p, const std::vector<uint32_t>& hashes) {
    size_t slot = SlotOf(hashes[size_t(p)], hashes);
    Previous[size_t(p)] = Slots[slot];
    if (Slots[slot] < 0) ++Used;
    Slots[slot] = p;
  }

  // Adds position p to the chain of its hash, keeping the chain in descending order.
  void Insert(int32_t p, const std::vector<uint32_t>& hashes) {
    size_t slot = SlotOf(hashes[size_t(p)], hashes);
    int32_t head = Slots[slot];
    if (head < p) {
      Previous[size_t(p)] = head;
      if (head < 0) ++Used;
      Slots[slot] = p;
      return;
    }
    int32_t q = head;
    while (Previous[size_t(q)] > p) q = Previous[size_t(q)];
    Previous[size_t(p)] = Previous[size_t(q)];
    Previous[size_t(q)] = p;
  }

  // Takes position p out of the chain of its hash.
  void Unlink(int32_t p, const std::vector<uint32_t>& hashes) {
    size_t slot = SlotOf(hashes[size_t(p)], hashes);
    if (Slots[slot] == p) {
      Slots[slot] = Previous[size_t(p)];
      if (Slots[slot] < 0) EraseSlot(slot, hashes);
      return;
    }
    int32_t q = Slots[slot];
    while (Previous[size_t(q)] != p) q = Previous[size_t(q)];
    Previous[size_t(q)] = Previous[size_t(p)];
  }

  // Frees a slot and moves later entries of its probe run back, so lookups need no
  // markers of deleted slots.
  void EraseSlot(size_t hole, const std::vector<uint32_t>& hashes) {
    --Used;
    Slots[hole] = -1;
    for (size_t next = (hole + 1) & Mask(); Slots[next] >= 0; next = (next + 1) & Mask()) {
      size_t ideal = Ideal(hashes[size_t(Slots[next])]);
      // The entry may move to the hole when its ideal slot is not between the hole
      // (exclusive) and its own slot (inclusive), cyclically.
      bool stays = hole <= next ? (ideal > hole && ideal <= next) : (ideal > hole || ideal <= next);
      if (stays) continue;
      Slots[hole] = Slots[next];
      Slots[next] = -1;
      hole = next;
    }
  }
};

TXMLNameIndex::TXMLNameIndex() = default;
TXMLNameIndex::~TXMLNameIndex() = default;

uint32_t TXMLNameIndex::Hash(std::string_view name) noexcept { return HashName(name); }

int32_t TXMLNameIndex::Find(std::string_view name, uint32_t hash, const void* list,
                            TSameName same) const {
  if (!chains_ && hashes_.size() >= kChainThreshold) {
    chains_ = std::make_unique<TChains>();
    chains_->Rebuild(hashes_, hashes_.size());
  }
  if (chains_) {
    for (int32_t p = chains_->Head(hash, hashes_); p >= 0; p = chains_->Previous[size_t(p)])
      if (same(list, p, name)) return p;
    return -1;
  }
  for (size_t i = hashes_.size(); i-- > 0;)
    if (hashes_[i] == hash && same(list, int32_t(i), name)) return int32_t(i);
  return -1;
}

void TXMLNameIndex::Append(uint32_t hash) {
  hashes_.push_back(hash);
  if (!chains_) return;
  chains_->Previous.push_back(-1);
  if (2 * (chains_->Used + 1) > chains_->Slots.size())
    chains_->Rebuild(hashes_, 2 * hashes_.size());
  else
    chains_->PushHighest(int32_t(hashes_.size() - 1), hashes_);
}

void TXMLNameIndex::RemoveMovingLast(int32_t position) {
  int32_t last = int32_t(hashes_.size()) - 1;
  if (chains_) {
    chains_->Unlink(position, hashes_);
    if (position != last) {
      chains_->Unlink(last, hashes_);
      hashes_[size_t(position)] = hashes_[size_t(last)];
      chains_->Insert(position, hashes_);
    }
    chains_->Previous.pop_back();
  } else {
    hashes_[size_t(position)] = hashes_[size_t(last)];
  }
  hashes_.pop_back();
}

void TXMLNameIndex::Rename(int32_t position, std::string_view newName) {
  uint32_t hash = HashName(newName);
  if (hash == hashes_[size_t(position)]) return;
  if (chains_) chains_->Unlink(position, hashes_);
  hashes_[size_t(position)] = hash;
  if (!chains_) return;
  if (2 * (chains_->Used + 1) > chains_->Slots.size())
    chains_->Rebuild(hashes_, 2 * hashes_.size());
  else
    chains_->Insert(position, hashes_);
}

void TXMLNameIndex::Reserve(size_t count) {
  hashes_.reserve(count);
  if (count < kChainThreshold || (chains_ && chains_->Slots.size() >= 2 * count)) return;
  // A list that is going to be long gets its chains now, with room for all its entries, so
  // that filling it neither scans the hashes nor rebuilds the table on the way.
  if (!chains_) chains_ = std::make_unique<TChains>();
  chains_->Rebuild(hashes_, count);
  chains_->Previous.reserve(count);
}

void TXMLNameIndex::Clear() noexcept {
  hashes_.clear();
  chains_.reset();
}

}  // namespace detail

// ---------------------------------------------------------------------------------------
// TMyXMLNode

TMyXMLNode::TMyXMLNode(const std::string& name, const IPtr<IMyXMLNode>& parent)
    : TMyXMLNode(name, detail::TXMLNodeLink(parent)) {}

TMyXMLNode::TMyXMLNode(const std::string& name, detail::TXMLNodeLink parent)
    : name_(name),
      parent_(std::move(parent)),
      anchor_(std::make_shared<detail::TXMLNodeAnchor>(this)) {
  attributes_ = IPtr<TMyXMLAttributes>(new TMyXMLAttributes(detail::TXMLNodeLink(*this)));
}

TMyXMLNode::~TMyXMLNode() { anchor_->Detach(); }

std::string TMyXMLNode::GetAsString() {
  std::string out;
  AppendElement(out, *this);
  return out;
}

void TMyXMLNode::SetAsString(const std::string& text) {
  TMyXMLParser parser;
  parser.ReadElement(*this, text);
}

IPtr<IMyXMLNodes> TMyXMLNode::GetChildren() { return IPtr<IMyXMLNodes>(&Children()); }

TMyXMLNodes& TMyXMLNode::Children() {
  if (!children_) children_ = IPtr<TMyXMLNodes>(new TMyXMLNodes(detail::TXMLNodeLink(*this)));
  return *children_;
}

IPtr<IMyXMLAttributes> TMyXMLNode::GetAttributes() {
  return IPtr<IMyXMLAttributes>(attributes_.get());
}

void TMyXMLNode::SetName(const std::string& name) {
  name_ = name;
  if (container_) container_->ChildRenamed(position_, name_);
}

// ---------------------------------------------------------------------------------------
// TMyXMLNodes

namespace {
bool SameChildName(const void* list, int32_t position, std::string_view name) {
  return static_cast<const TMyXMLNodes*>(list)->Node(position).Name() == name;
}
}  // namespace

TMyXMLNodes::TMyXMLNodes(const IPtr<IMyXMLNode>& owner) : owner_(owner) {}
TMyXMLNodes::TMyXMLNodes(detail::TXMLNodeLink owner) : owner_(std::move(owner)) {}

TMyXMLNodes::~TMyXMLNodes() {
  for (IPtr<TMyXMLNode>& node : entries_) node->container_ = nullptr;
  ReleaseNodes(entries_);
}

std::string TMyXMLNodes::GetAsString() {
  std::string out;
  for (const IPtr<TMyXMLNode>& node : entries_) AppendElement(out, *node);
  return out;
}

void TMyXMLNodes::SetAsString(const std::string& text) {
  TMyXMLParser parser;
  parser.ReadChildList(*this, text);
}

std::string TMyXMLNodes::OwnerName() const {
  IPtr<IMyXMLNode> owner = owner_.Get();
  return owner ? owner->GetName() : std::string();
}

int32_t TMyXMLNodes::IndexOfName(std::string_view name) const {
  return index_.Find(name, detail::TXMLNameIndex::Hash(name), this, SameChildName);
}

int32_t TMyXMLNodes::IndexOfVariant(const TVariant& index) const {
  if (IsIntegerIndex(index)) return index.AsInteger();
  if (IsNameIndex(index)) return IndexOfName(index.AsString());
  throw EMyXML("Do not understand index of child node");
}

IPtr<IMyXMLNode> TMyXMLNodes::GetXMLNode(const TVariant& index) {
  int32_t position = IndexOfVariant(index);
  if (position < 0) return nullptr;
  if (position >= Count())
    throw EMyXML("Child node index " + IntToStr(position) + " is out of range in XML node " +
                 OwnerName() + " (" + IntToStr(Count()) + " children)");
  return IPtr<IMyXMLNode>(entries_[size_t(position)].get());
}

IPtr<IMyXMLNode> TMyXMLNodes::NewNode(const std::string& name) {
  return IPtr<IMyXMLNode>(&Append(name));
}

TMyXMLNode& TMyXMLNodes::Append(const std::string& name) {
  IPtr<TMyXMLNode> node(new TMyXMLNode(name, owner_));
  index_.Append(detail::TXMLNameIndex::Hash(name));
  node->container_ = this;
  node->position_ = Count();
  entries_.push_back(std::move(node));
  return *entries_.back();
}

void TMyXMLNodes::Remove(const std::string& name) {
  int32_t position = IndexOfName(name);
  if (position < 0)
    throw EMyXML("Trying to remove node '" + name + "' which is not a child of " + OwnerName());
  std::vector<IPtr<TMyXMLNode>> removed;
  removed.push_back(std::move(entries_[size_t(position)]));
  removed.back()->container_ = nullptr;
  index_.RemoveMovingLast(position);
  if (size_t(position) + 1 != entries_.size()) {
    entries_[size_t(position)] = std::move(entries_.back());
    entries_[size_t(position)]->position_ = position;
  }
  entries_.pop_back();
  ReleaseNodes(removed);
}

void TMyXMLNodes::Clear() {
  std::vector<IPtr<TMyXMLNode>> removed;
  removed.swap(entries_);
  index_.Clear();
  for (IPtr<TMyXMLNode>& node : removed) node->container_ = nullptr;
  ReleaseNodes(removed);
}

void TMyXMLNodes::ChildRenamed(int32_t position, std::string_view newName) {
  index_.Rename(position, newName);
}

// ---------------------------------------------------------------------------------------
// TMyXMLAttributes

namespace {
bool SameAttributeName(const void* list, int32_t position, std::string_view name) {
  return static_cast<const TMyXMLAttributes*>(list)->Entry(position).Name == name;
}
}  // namespace

TMyXMLAttributes::TMyXMLAttributes(const IPtr<IMyXMLNode>& owner) : owner_(owner) {}
TMyXMLAttributes::TMyXMLAttributes(detail::TXMLNodeLink owner) : owner_(std::move(owner)) {}
TMyXMLAttributes::~TMyXMLAttributes() = default;

std::string TMyXMLAttributes::GetAsString() {
  std::string out;
  AppendAttributes(out, *this);
  return out;
}

void TMyXMLAttributes::SetAsString(const std::string& text) {
  TMyXMLParser parser;
  parser.ReadAttributeList(*this, text);
}

std::string TMyXMLAttributes::OwnerName() const {
  IPtr<IMyXMLNode> owner = owner_.Get();
  return owner ? owner->GetName() : std::string();
}

int32_t TMyXMLAttributes::IndexOfName(std::string_view name) const {
  return index_.Find(name, detail::TXMLNameIndex::Hash(name), this, SameAttributeName);
}

int32_t TMyXMLAttributes::IndexOfVariant(const TVariant& index) const {
  if (IsIntegerIndex(index)) return index.AsInteger();
  if (IsNameIndex(index)) return IndexOfName(index.AsString());
  throw EMyXML("Do not understand index of attribute");
}

void TMyXMLAttributes::CheckPosition(int32_t position) const {
  if (position < 0 || position >= Count())
    throw EMyXML("Attribute index " + IntToStr(position) + " is out of range in XML node " +
                 OwnerName() + " (" + IntToStr(Count()) + " attributes)");
}

TVariant TMyXMLAttributes::GetAttributes(const TVariant& index) {
  int32_t position = IndexOfVariant(index);
  if (position < 0 && IsNameIndex(index))
    throw EMyXML("Attribute'" + index.AsString() + "' not found in XML node " + OwnerName());
  CheckPosition(position);
  return entries_[size_t(position)].Value;
}

void TMyXMLAttributes::SetAttributes(const TVariant& index, const TVariant& value) {
  int32_t position = IndexOfVariant(index);
  if (position < 0) {
    Append(index.AsString(), value);
    return;
  }
  CheckPosition(position);
  entries_[size_t(position)].Value = value;
}

void TMyXMLAttributes::SetByName(std::string_view name, TVariant value) {
  uint32_t hash = detail::TXMLNameIndex::Hash(name);
  int32_t position = index_.Find(name, hash, this, SameAttributeName);
  if (position >= 0) {
    entries_[size_t(position)].Value = std::move(value);
    return;
  }
  index_.Append(hash);
  entries_.push_back(TAttrRec{std::string(name), std::move(value)});
}

void TMyXMLAttributes::Reserve(size_t count) {
  entries_.reserve(count);
  index_.Reserve(count);
}

void TMyXMLAttributes::Append(std::string name, TVariant value) {
  index_.Append(detail::TXMLNameIndex::Hash(name));
  entries_.push_back(TAttrRec{std::move(name), std::move(value)});
}

std::string TMyXMLAttributes::GetNames(int32_t position) {
  CheckPosition(position);
  return entries_[size_t(position)].Name;
}

void TMyXMLAttributes::Remove(const TVariant& index) {
  int32_t position = IndexOfVariant(index);
  if (position < 0) return;
  CheckPosition(position);
  index_.RemoveMovingLast(position);
  if (size_t(position) + 1 != entries_.size())
    entries_[size_t(position)] = std::move(entries_.back());
  entries_.pop_back();
}

void TMyXMLAttributes::Clear() {
  entries_.clear();
  index_.Clear();
}

// ---------------------------------------------------------------------------------------
// TMyXMLDeclaration and TMyXMLDocument

std::string TMyXMLDeclaration::GetAsString() {
  return "<?xml version=\"" + version_ + "\" standalone=\"" + (standAlone_ ? "yes" : "no") +
         "\" ?>";
}

void TMyXMLDeclaration::SetAsString(const std::string& text) {
  TMyXMLParser parser;
  parser.ReadDeclaration(*this, text);
}

TMyXMLDocument::TMyXMLDocument() : declaration_(new TMyXMLDeclaration) {}

std::string TMyXMLDocument::GetAsString() {
  if (!root_) throw EMyXML("Cannot write an XML document that has no root element");
  return declaration_->GetAsString() + root_->GetAsString();
}

void TMyXMLDocument::SetAsString(const std::string& text) {
  TMyXMLParser parser;
  parser.ReadDocument(*this, text);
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

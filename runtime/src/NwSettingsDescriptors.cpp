// Property descriptors: the accessors of kinds that hold no value, the texts a setting is
// shown with in a user interface, and the descriptor list of a group class.
#include "nw/NwSettingsDescriptors.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "PropValues.h"
#include "nw/platform/Ascii.h"
#include "nw/platform/NameIndex.h"

namespace nw {

// --- property descriptors ---------------------------------------------------------------

namespace {
[[noreturn]] void RaiseUnrecognisedType() { throw ESettings("Unrecognised type"); }
}  // namespace

// Each of these accessors raises instead of returning a made-up 0 or empty text, so a read or
// write through the wrong type cannot pass for a real one.
int32_t TPropInfo::GetOrd(const TSettingsGroup&) const { RaiseUnrecognisedType(); }
void TPropInfo::SetOrd(TSettingsGroup&, int32_t) const { RaiseUnrecognisedType(); }
double TPropInfo::GetFloat(const TSettingsGroup&) const { RaiseUnrecognisedType(); }
void TPropInfo::SetFloat(TSettingsGroup&, double) const { RaiseUnrecognisedType(); }
std::string TPropInfo::GetString(const TSettingsGroup&) const { RaiseUnrecognisedType(); }
void TPropInfo::SetString(TSettingsGroup&, const std::string&) const { RaiseUnrecognisedType(); }
std::u16string TPropInfo::GetWideString(const TSettingsGroup&) const { RaiseUnrecognisedType(); }
void TPropInfo::SetWideString(TSettingsGroup&, const std::u16string&) const {
  RaiseUnrecognisedType();
}
int64_t TPropInfo::GetInt64(const TSettingsGroup&) const { RaiseUnrecognisedType(); }
void TPropInfo::SetInt64(TSettingsGroup&, int64_t) const { RaiseUnrecognisedType(); }
std::vector<TListItem> TPropInfo::GetItems(const TSettingsGroup&) const { RaiseUnrecognisedType(); }
void TPropInfo::SetItems(TSettingsGroup&, std::vector<TListItem>) const { RaiseUnrecognisedType(); }

// --- texts for the user interface -------------------------------------------------------

namespace {
// A local static is built on first use, so a translator can be set even from another file's static
// initialisation.
TSettingsTranslator& Translator() {
  static TSettingsTranslator translator;
  return translator;
}
}  // namespace

// Setting an empty translator turns translation off: TranslateSettingsText then returns its texts
// unchanged.
void SetSettingsTranslator(TSettingsTranslator ATranslator) {
  Translator() = std::move(ATranslator);
}

std::string TranslateSettingsText(std::string_view AContext, std::string_view AText) {
  if (AText.empty() || !Translator()) return std::string(AText);
  return Translator()(AContext, AText);
}

std::string TPropInfo::Label() const {
  return texts_ ? TranslateSettingsText(texts_->Context, texts_->Label) : std::string();
}

std::string TPropInfo::Description() const {
  return texts_ ? TranslateSettingsText(texts_->Context, texts_->Description) : std::string();
}

std::string TPropInfo::Unit() const {
  return texts_ ? TranslateSettingsText(texts_->Context, texts_->Unit) : std::string();
}

// An enumeration offers its names. A text setting offers the texts its rule allows, and for a list
// the kind of its elements decides: a list of strings whose rule allows three texts has 3 choices.
// Anything else has 0, even with a rule.
int TPropInfo::ChoiceCount() const noexcept {
  if (const TEnumInfo* names = EnumType()) return names->Count();
  if (rule_ && IsTextKind(Kind() == TTypeKind::tkList ? ElementKind() : Kind()))
    return static_cast<int>(rule_->Allowed.size());
  return 0;
}

// The caption set for the choice comes first, then the enumeration's name or the allowed text,
// both untranslated. With three choices and the captions "Low" and "", choice 0 shows the
// translated "Low" while 1 and 2 fall back. An index out of range gives an empty text.
std::string TPropInfo::Caption(int AIndex) const {
  if (AIndex < 0 || AIndex >= ChoiceCount()) return {};
  const auto index = static_cast<size_t>(AIndex);
  if (texts_ && index < texts_->Captions.size() && !texts_->Captions[index].empty())
    return TranslateSettingsText(texts_->Context, texts_->Captions[index]);
  if (const TEnumInfo* names = EnumType()) return names->GetEnumName(AIndex);
  // rule_ cannot be null here: without an enumeration, ChoiceCount is above 0 only when a rule
  // exists, and the index was checked against that count.
  return rule_->Allowed[index];
}

void TPropInfo::SetTexts(TPropTexts ATexts) {
  // Fewer captions than choices are fine, since Caption falls back for the rest. The check comes
  // before the assignment, so a refused call leaves the earlier texts in place.
  if (ATexts.Captions.size() > static_cast<size_t>(ChoiceCount()))
    throw ESettings("Property " + Name() + " has " + std::to_string(ChoiceCount()) +
                    " choices and takes no more captions than that");
  texts_ = std::make_shared<const TPropTexts>(std::move(ATexts));
}

// --- descriptor lists -------------------------------------------------------------------

TPropList::TPropList() : index_(std::make_unique<TNameIndex>()) {}
// The copy shares the descriptors but gets its own index. The index holds places in items_, not
// pointers, so its entries fit the copied list as they are.
TPropList::TPropList(const TPropList& other)
    : items_(other.items_), index_(std::make_unique<TNameIndex>(*other.index_)) {}
// Starts as an empty list and then swaps, so the source is left with an index object and can still
// be searched or filled.
TPropList::TPropList(TPropList&& other) noexcept : TPropList() { *this = std::move(other); }
TPropList& TPropList::operator=(const TPropList& other) {
  if (this != &other) {
    items_ = other.items_;
    *index_ = *other.index_;
  }
  return *this;
}
// Swapping hands this list's old contents to the source, and neither side is ever left with a null
// index_.
TPropList& TPropList::operator=(TPropList&& other) noexcept {
  items_.swap(other.items_);
  index_.swap(other.index_);
  return *this;
}
TPropList::~TPropList() = default;

// The hash only narrows the search; the name comparison settles it, since different names can
// share a hash. Callers rely on a negative result when nothing matches.
int TPropList::PlaceOf(std::string_view name, uint32_t hash) const {
  return int(index_->Any(
      hash, [&](uint32_t place) { return SameTextAscii(items_[place]->Name(), name); }));
}

const TPropInfo* TPropList::Find(std::string_view name) const {
  const int index = IndexOf(name);
  return index < 0 ? nullptr : items_[static_cast<size_t>(index)].get();
}

int TPropList::IndexOf(std::string_view name) const {
  return PlaceOf(name, uint32_t(HashTextAscii(name)));
}

// A descriptor whose name is already listed replaces the old one at the same place, so the indexes
// of the others do not shift. Publishing Width, Height and then Width again leaves two entries,
// the newer Width at 0. The index needs no change, as the new name was found through its own hash.
void TPropList::Publish(std::shared_ptr<const TPropInfo> info) {
  const auto hash = uint32_t(HashTextAscii(info->Name()));
  if (const int place = PlaceOf(info->Name(), hash); place >= 0) {
    items_[static_cast<size_t>(place)] = std::move(info);
    return;
  }
  // The size before the push is the place the new descriptor will take, so this must come before
  // push_back.
  index_->Add(hash, static_cast<uint32_t>(items_.size()));
  items_.push_back(std::move(info));
}

}  // namespace nw

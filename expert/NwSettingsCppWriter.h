// The C++ settings header writer: turns a built structure into one self-contained header
// for the runtime, with a settings group class per group type, the root group and its
// storage, InitializeSettings / FinalizeSettings and the guard TSettingsGuard.
//
// Every outside text (storage keys, group names, file names) reaches the header only as
// a string literal made by CppStringLiteral; identifiers are either checked (type names,
// the root name) or derived from the source names so that they are valid and unique.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "NwExpertExport.h"
#include "NwSettingsStructure.h"

namespace nw {

// `text` as a C++ string literal that yields exactly its bytes: between double quotes,
// with \" \\ \n \r \t, \? for a "?" after a "?" (no trigraph), and every other control
// byte and every byte from 127 up as a three-digit octal escape, so that no text can end
// the literal or change the code.
NW_EXPERT_API std::string CppStringLiteral(std::string_view text);

// True for an identifier a generated header may declare: an ASCII letter, then letters,
// digits and "_", no "__", not a C++ keyword and not a name that the C and POSIX headers,
// the GNU or MinGW C libraries or the runtime define as a macro or keep for macros.
NW_EXPERT_API bool IsCppIdentifier(std::string_view text);

// Writes the C++ header of a built structure. The caller sets Generator (not owned) and
// FileName, whose name without directory and extension names the header's namespace,
// then calls Generate once and takes Text.
class NW_EXPERT_API TSettingsCppWriter : public TObject {
  NW_CLASS(TSettingsCppWriter, TObject)
  TSettingsCppWriter() = default;

  TStringList& Lines() noexcept { return lines_; }
  const TStringList& Lines() const noexcept { return lines_; }
  // The finished text: every line of Lines followed by LF.
  std::string Text() const;
  TStructureGenerator* Generator() const noexcept { return generator_; }
  void SetGenerator(TStructureGenerator* generator) noexcept { generator_ = generator; }
  const std::string& FileName() const noexcept { return fileName_; }
  void SetFileName(std::string_view fileName) { fileName_ = fileName; }

  // Appends the whole header to Lines. Raises ESettingsCodeWriter, before writing
  // anything, when CheckStructure does; the reader's CppStorageCode may raise too.
  void Generate();
  // Raises ESettingsCodeWriter when there is no built structure, when a group type
  // contains itself through its links, or when a type name or the root name is no
  // identifier or is taken, a setting has the type Unknown, or two settings of one type
  // share a name (ignoring ASCII letter case, as the storages do). The message lists
  // every such problem.
  void CheckStructure() const;
  // The group types reachable from the root, each once, every type after the types of
  // its links (so that each class is complete where another holds it as a member), the
  // root type last. Raises ESettingsCodeWriter for a type that contains itself.
  std::vector<TGroupType*> DeclarationOrder() const;
  // The header's namespace: the file's name without directory and extension when that is
  // an identifier, otherwise an identifier made from it.
  std::string NamespaceName() const;

 private:
  TGroupLink& Root() const { return *generator_->Structure(); }
  void Write(std::string_view text, int indent = 0);
  // `reserved`: the names no member may take (see TMemberNames).
  void WriteGroupType(const TGroupType& groupType, const std::unordered_set<std::string>& reserved);
  void WriteRootAndStorage(const TCppStorageCode& storage);

  TStringList lines_;
  TStructureGenerator* generator_ = nullptr;
  std::string fileName_;
};

}  // namespace nw

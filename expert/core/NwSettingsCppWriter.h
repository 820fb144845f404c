// The C++ settings header writer: turns a built structure into one self-contained header
// for the runtime, with a settings group class per group type, the root group and its
// storage, InitializeSettings / FinalizeSettings and the guard TSettingsGuard.
//
// Every outside text (storage keys, group names, file names) reaches the header only as
// a string literal made by CppStringLiteral; identifiers are either checked (type names,
// the root name) or derived from the source names so that they are valid and unique.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "NwExpertCoreExport.h"
#include "NwSettingsWriter.h"

namespace nw {

// `text` as a C++ string literal that yields exactly its bytes: between double quotes,
// with \" \\ \n \r \t, \? for a "?" after a "?" (no trigraph), and every other control
// byte and every byte from 127 up as a three-digit octal escape, so that no text can end
// the literal or change the code.
NW_EXPERT_CORE_API std::string CppStringLiteral(std::string_view text);

// True for an identifier a generated header may declare: an ASCII letter, then letters,
// digits and "_", no "__", not a C++ keyword and not a name that the C and POSIX headers,
// the GNU or MinGW C libraries or the runtime define as a macro or keep for macros.
NW_EXPERT_CORE_API bool IsCppIdentifier(std::string_view text);

// What a generated C++ settings header needs to make the storage of a source.
struct TCppStorageCode {
  // The runtime header that declares the storage class, as written after #include.
  std::string Include;
  // A C++ expression that creates the storage with new; every outside text in it is a
  // string literal made by CppStringLiteral.
  std::string Construction;
  // True for a storage on a file: Construction names the file as StoragePath, which the
  // header declares and InitializeSettings sets.
  bool OnFile = false;
};

// The C++ code of a storage description. Raises ESettingsCodeWriter for skNone, naming
// `readerClass` as the reader whose storage a header cannot make.
NW_EXPERT_CORE_API TCppStorageCode CppStorageCode(const TStorageSource& storage,
                                                  const std::string& readerClass);

// Writes the C++ header of a built structure into Lines, LF after each line in Text. The
// name of FileName without directory and extension names the header's namespace.
class NW_EXPERT_CORE_API TSettingsCppWriter : public TSettingsWriter {
  NW_EXPORTED_CLASS(TSettingsCppWriter)
  TSettingsCppWriter() : TSettingsWriter("\n") {}

  // Raises ESettingsCodeWriter, before writing anything, when CheckStructure does, when
  // the reader names no storage that a header can make, or when Cascade is set for a
  // source other than an INI or XML file or together with a StoragePath.
  void Generate() override;
  // The root name must be an identifier of its own, no setting may have the type Unknown,
  // no two settings of one type may share a name (ignoring ASCII letter case, as the
  // storages do), and no two links of one type may name one stored group. Class and
  // member names are the writer's own choice and made to fit. Raises ESettingsCodeWriter
  // when a group type contains itself through its links.
  std::vector<TStructureProblem> StructureProblems() const override;
  // The group types reachable from the root, each once, every type after the types of
  // its links (so that each class is complete where another holds it as a member), the
  // root type last. Raises ESettingsCodeWriter for a type that contains itself.
  std::vector<TGroupType*> DeclarationOrder() const;
  // The header's namespace: the file's name without directory and extension when that is
  // an identifier, otherwise an identifier made from it.
  std::string NamespaceName() const;
  // The class name of each type in `types`: its own name when that is an identifier no
  // other class, the root and the header's fixed names have, else one made from it.
  std::unordered_map<const TGroupType*, std::string> ClassNames(
      const std::vector<TGroupType*>& types) const;

  // The file a storage on a file uses when the application names none. Unset (the
  // default): the user's configuration file of the application, named after the header's
  // namespace, with the source file's name (UserConfigFile). Set: that fixed path.
  const std::optional<std::string>& StoragePath() const noexcept { return storagePath_; }
  void SetStoragePath(std::optional<std::string> path) { storagePath_ = std::move(path); }

  // Whether the header loads and saves through a TSettingsCascade (named Cascade in the
  // header) of the application named after the namespace and the source file's name, so
  // that the system-wide files' values and locks, the overrides of the run and the user's
  // file (the same one as without it) apply. Only for INI and XML file sources, and not
  // with a StoragePath; Generate raises ESettingsCodeWriter otherwise. Off by default.
  bool Cascade() const noexcept { return cascade_; }
  void SetCascade(bool cascade) noexcept { cascade_ = cascade; }

 protected:
  std::string RefusalHeading() const override {
    return "The settings header cannot be generated: ";
  }

 private:
  // Appends `text` after `indent` copies of two blanks.
  void Write(std::string_view text, int indent = 0);
  // `reserved`: the names no member may take (see TMemberNames).
  void WriteGroupType(const TGroupType& groupType, const std::unordered_set<std::string>& reserved,
                      const std::unordered_map<const TGroupType*, std::string>& classNames);
  void WriteRootAndStorage(const TCppStorageCode& storage, const std::string& rootClass);

  // The namespace-scope names the header declares besides its classes and root variable.
  std::vector<std::string_view> FixedNames() const;

  std::optional<std::string> storagePath_;
  bool cascade_ = false;
};

}  // namespace nw

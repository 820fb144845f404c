// Structure readers: build a settings structure from an INI file, a registry key or XML,
// and name the storage that the generated unit uses for that very source.
//
// Each reader only reads its source: no file, key or value is ever created or changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "NwSettingsStructure.h"
#include "nw/MyXML.h"
#include "nw/platform/IniFiles.h"
#include "nw/platform/Registry.h"
#include "nw/platform/Variants.h"

namespace nw {

// The value type guessed from a value's text: digits only give ptInteger (ptInt64 beyond
// 32 bits), digits with one decimal separator of the user's locale (anywhere: 5. and .5)
// ptDouble; everything else (the empty text, signs, blanks, exponents, words) and every
// text that the storages cannot read as that type (the separator alone, an integer beyond
// 64 bits, a decimal longer than a float's text may be) ptString.
NW_EXPERT_CORE_API TPropType PropTypeFromText(std::string_view text);

// The value type of an XML attribute value from its kind. The XML reader stores every
// attribute as an 8-bit string, which gives ptString without its text being looked at.
NW_EXPERT_CORE_API TPropType PropTypeFromValue(const TVariant& value);

// Reads the INI layout of a settings tree: the section "\" holds the root group's keys,
// the section A\B those of the group B inside A; the group tree comes from the section
// names alone, their path components compared without regard to letter case (the spelling
// met first names the group), and each level's sub-groups come in alphabetical order. The
// root group's name is the file name without directory and extension. Owns its INI file
// object, and reads the file once per build.
class NW_EXPERT_CORE_API TIniStructureGenerator : public TStructureGenerator {
  NW_EXPORTED_CLASS(TIniStructureGenerator)
  // Nothing is read yet; a missing file is no error (it lists no sections).
  explicit TIniStructureGenerator(const std::string& fileName);
  ~TIniStructureGenerator() override;

  std::string GetFileName() const { return IniFile->FileName(); }

 protected:
  void ReadSource(TSourceTree& tree) override;

 private:
  std::unique_ptr<TIniFile> IniFile;
};

// The registry reader's failures: a missing key text or a missing root key name.
class NW_EXPERT_CORE_API ERegStructureGenerator : public Exception {
  NW_EXPORTED_CLASS(ERegStructureGenerator)
  using Exception::Exception;
};

// Reads a registry key in the registry storage's layout: the given key is the root group,
// each sub-key a sub-group, each value a setting typed by the value's kind. The key text
// is a root key (exactly one of the seven HKEY_... names, or HKCR, HKCU, HKLM, HKU, HKCC)
// and a path, such as HKEY_CURRENT_USER\Software\Demo\Settings. Owns its registry
// object; opens keys read-only, one at a time.
class NW_EXPERT_CORE_API TRegStructureGenerator : public TStructureGenerator {
  NW_EXPORTED_CLASS(TRegStructureGenerator)
  // Raises ERegStructureGenerator for an empty key text or one without a known root key.
  explicit TRegStructureGenerator(const std::string& keyText);
  ~TRegStructureGenerator() override;

  TRootKey GetRootKey() const { return Registry->GetRootKey(); }
  void SetRootKey(TRootKey rootKey) { Registry->SetRootKey(rootKey); }
  const std::string& GetRootKeyName() const { return RootKeyName; }
  const std::string& GetStoragePath() const { return StoragePath; }
  // The path of the given key below the root key.
  const std::string& GetCurrentPath() const { return CurrentPath; }

 protected:
  // Splits the key text into root key, storage path and root group name, and selects the
  // root key; raises ERegStructureGenerator when the text names no known root key.
  void PreparePath(const std::string& keyText);
  void ReadSource(TSourceTree& tree) override;

 private:
  std::unique_ptr<TRegistry> Registry;
  std::string StoragePath;
  std::string RootKeyName;
  std::string CurrentPath;
};

// Reads XML in the XML storage's layout: the root element is the root group, each child
// element a sub-group, each attribute a setting. The source is a file or typed XML text,
// parsed whole when the reader is created. Holds the document by reference.
class NW_EXPERT_CORE_API TXMLStructureGenerator : public TStructureGenerator {
  NW_EXPORTED_CLASS(TXMLStructureGenerator)
  // With isFile, text is a file name (input/output errors pass through); otherwise text is
  // the XML itself, handed to the parser unchanged. Text that is no XML raises EMyXML.
  // With a file the storage is bound to that file; with typed text it is a storage on a
  // document that holds that text and no file, so that a C++ header loads the typed values.
  TXMLStructureGenerator(const std::string& text, bool isFile);

  const std::string& GetFileName() const { return FileName; }

 protected:
  void ReadSource(TSourceTree& tree) override;

 private:
  std::string FileName;
  IPtr<IMyXMLDocument> Document;
};

}  // namespace nw

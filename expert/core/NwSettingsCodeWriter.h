// The Object Pascal settings unit writer: turns a built structure into the text of a unit
// with one settings group class per group type, the root group and its storage, and the
// procedures that set them up and clean them up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "NwExpertCoreExport.h"
#include "NwSettingsWriter.h"

namespace nw {

// Writes the Object Pascal settings unit of a built structure into Lines, one item per line,
// CR LF after each line in Text. Generate does not empty Lines first. The storage comes
// from the generator's StorageConstructionCode, StorageUses and IsAutoInitialized.
class NW_EXPERT_CORE_API TSettingsCodeWriter : public TSettingsWriter {
  NW_CLASS(TSettingsCodeWriter, TSettingsWriter)
  TSettingsCodeWriter() : TSettingsWriter("\r\n") {}

  void Generate() override;
  // False (the default): the constructors only make the sub-groups, and every setting
  // starts as its type's empty value. True: each class that has settings with a source
  // value gets a constructor that assigns those values, so that a setting the medium
  // lacks keeps the source's value.
  bool AssignDefaults() const noexcept { return assignDefaults_; }
  void SetAssignDefaults(bool assign) noexcept { assignDefaults_ = assign; }
  // Raises ESettingsCodeWriter when there is no built structure, or when a setting or
  // link name that would be written is no identifier or gives its class an identifier it
  // already has (two names alike but for letter case, X beside fX, a link and a setting
  // of one name, Create, or Free in the root's class); the message lists every such name
  // with the group type that holds it.
  void CheckStructure() const override;
  // Appends `text` after `indent` copies of the indent unit, two blanks (-1: the current
  // level's copies); an empty text gives an empty line without blanks.
  void Write(std::string_view text, int indent = -1);

  // Section writers, in the order Generate calls them.
  void WriteGroupTypeDecls();
  void WriteGroupTypeDecl(const TGroupType& groupType);
  void WriteInitDecls();
  void WriteUses();
  void WriteInitialize();
  void WriteFinalize();
  void WriteGroupTypeImpls();
  void WriteGroupTypeImpl(const TGroupType& groupType);
  void WriteInitialization();
  void WriteFinalization();

  // Fills `list` with each group type reachable from the root exactly once, in depth-first
  // pre-order (a type before the types of its links; the first visit decides the place).
  void GetEachTypeOnce(std::vector<TGroupType*>& list) const;

 private:
  // Declares "TFoo = class;" for every class used as a field type before its declaration.
  void WriteForwardDecls(const std::vector<TGroupType*>& declarationOrder);
  // True when the class of `groupType` declares a constructor: it makes sub-groups, or it
  // assigns source values.
  bool HasConstructor(const TGroupType& groupType) const;
  // With AssignDefaults: a line per setting of `groupType` with a source value, assigning
  // it, or a comment where the value does not read as the setting's type.
  void WriteDefaultAssignments(const TGroupType& groupType);

  // The indent level Write uses when it is given -1; the section writers set it.
  int level_ = 0;
  std::string indentUnit_ = "  ";
  bool assignDefaults_ = false;
};

}  // namespace nw

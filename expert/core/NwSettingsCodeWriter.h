// The Object Pascal settings unit writer: turns a built structure into the text of a unit
// with one settings group class per group type, the root group and its storage, and the
// procedures that set them up and clean them up.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "NwExpertCoreExport.h"
#include "NwSettingsWriter.h"

namespace nw {

struct TPascalNames;

// The longest identifier Delphi takes: a longer setting name is refused.
inline constexpr size_t kMaxPascalIdentifier = 255;
// The longest identifier the writer makes of its own (fields, link properties, class
// names): 100 characters, which Free Pascal takes as well (it takes 127 in general,
// but fails on class names close to that).
inline constexpr size_t kMaxMadeIdentifier = 100;

// Writes the Object Pascal settings unit of a built structure into Lines, one item per line,
// CR LF after each line in Text. Generate does not empty Lines first. The storage comes
// from the generator's StorageConstructionCode, StorageUses and IsAutoInitialized.
class NW_EXPERT_CORE_API TSettingsCodeWriter : public TSettingsWriter {
  NW_EXPORTED_CLASS(TSettingsCodeWriter)
  TSettingsCodeWriter();
  ~TSettingsCodeWriter() override;

  void Generate() override;
  // False (the default): the constructors only make the sub-groups, and every setting
  // starts as its type's empty value. True: each class that has settings with a source
  // value gets a constructor that assigns those values, so that a setting the medium
  // lacks keeps the source's value.
  bool AssignDefaults() const noexcept { return assignDefaults_; }
  void SetAssignDefaults(bool assign) noexcept { assignDefaults_ = assign; }
  // A setting's published name is its storage key, so it must be an identifier of its
  // own: no reserved-word trouble aside (those are escaped), not over 255 characters, not
  // alike but for letter case to another setting of its class, not Create, nor Free in
  // the root's class; and its type must be one Object Pascal has (not Unknown, Enum or
  // PChar). The root name must be an identifier, the unit must not be named like a unit it
  // uses, and links that name one stored group are refused. Everything else (link
  // properties, fields, class names) is the writer's own choice and made to fit.
  std::vector<TStructureProblem> StructureProblems() const override;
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

 protected:
  std::string RefusalHeading() const override { return "The settings unit cannot be generated: "; }

 private:
  // The names of this unit, chosen when first needed.
  const TPascalNames& Names() const;
  void CheckUnitScope(std::unordered_set<std::string>& unitScope,
                      std::vector<TStructureProblem>& problems) const;
  const std::string& TypeName(const TGroupType& groupType) const;
  const std::string& FieldName(const TSettNode& node) const;
  const std::string& PropertyName(const TGroupLink& link) const;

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
  mutable std::unique_ptr<TPascalNames> names_;
  bool assignDefaults_ = false;
};

}  // namespace nw

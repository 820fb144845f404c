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

  // The indent level Write uses when it is given -1; the section writers set it.
  int level_ = 0;
  std::string indentUnit_ = "  ";
};

}  // namespace nw

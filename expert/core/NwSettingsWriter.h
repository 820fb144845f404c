// What the two unit writers share: the lines of the unit being written, the structure
// they are written from, the unit's file name, and the ways of appending lines.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "NwExpertCoreExport.h"
#include "NwSettingsStructure.h"
#include "nw/platform/Classes.h"

namespace nw {

// Raised when a structure cannot become a unit that compiles; nothing has been written.
class NW_EXPERT_CORE_API ESettingsCodeWriter : public Exception {
  NW_EXPORTED_CLASS(ESettingsCodeWriter)
  using Exception::Exception;
};

// One reason why a structure cannot become a unit: what is wrong, and the node it is
// about (a setting, a link, or the root link), or none when it is about the unit as a
// whole (its name, say). The editor marks the node with the text.
struct TStructureProblem {
  const TSettNode* Node;
  std::string Text;
};
// `block`, a fixed piece of code in which each @name@ stands for the value given for that
// name. Values are put in as they are, never read for names. Raises Exception for a name
// that has no value.
NW_EXPERT_CORE_API std::string FillBlock(
    std::string_view block,
    std::initializer_list<std::pair<std::string_view, std::string_view>> values);

// Base of the unit writers. The caller sets Generator (not owned) and FileName, then calls
// Generate once and takes Lines or Text. Owns Lines.
class NW_EXPERT_CORE_API TSettingsWriter : public TObject {
  NW_EXPORTED_CLASS(TSettingsWriter)
  TSettingsWriter(const TSettingsWriter&) = delete;
  TSettingsWriter& operator=(const TSettingsWriter&) = delete;

  TStringList& Lines() noexcept { return lines_; }
  const TStringList& Lines() const noexcept { return lines_; }
  // The finished text: every line of Lines followed by the writer's line end.
  std::string Text() const;
  TStructureGenerator* Generator() const noexcept { return generator_; }
  void SetGenerator(TStructureGenerator* generator) noexcept { generator_ = generator; }
  const std::string& FileName() const noexcept { return fileName_; }
  void SetFileName(std::string_view fileName) { fileName_ = fileName; }

  // Appends the whole unit to Lines. Raises ESettingsCodeWriter, before writing anything,
  // when CheckStructure does.
  virtual void Generate() = 0;
  // Every reason why the structure cannot become a unit of the writer's language, in
  // structure order; empty when it can. REQUIRES: a built structure (RequireStructure).
  virtual std::vector<TStructureProblem> StructureProblems() const = 0;
  // Raises ESettingsCodeWriter when there is no built structure or StructureProblems
  // finds any; the message lists every problem.
  void CheckStructure() const;

 protected:
  // `lineEnd` follows each line in Text: CR LF or LF.
  explicit TSettingsWriter(std::string_view lineEnd) : lineEnd_(lineEnd) {}

  // The opening of a refusal, such as "The settings unit cannot be generated: ".
  virtual std::string RefusalHeading() const = 0;
  // The problems of links in one group type whose paths name one stored group (exactly
  // alike for XML, whose elements differ by letter case; alike but for ASCII letter case
  // elsewhere): each would load and save the same group, and changes to the first would
  // be lost. `typeName` gives the name under which a type is reported.
  std::vector<TStructureProblem> SharedPathProblems(
      const std::vector<TGroupType*>& types,
      const std::function<std::string(const TGroupType&)>& typeName) const;

  // REQUIRES: a built structure (RequireStructure passed).
  TGroupLink& Root() const { return *generator_->Structure(); }
  // Raises ESettingsCodeWriter unless Generator is set and has built its structure.
  void RequireStructure() const;
  // FileName without its directory and without its extension.
  std::string BaseName() const;
  // Appends `text` after `indent` copies of `indentUnit`; an empty text gives an empty line
  // without blanks.
  void WriteIndented(std::string_view text, std::string_view indentUnit, int indent);
  // Appends the lines of FillBlock(block, values).
  void WriteBlock(std::string_view block,
                  std::initializer_list<std::pair<std::string_view, std::string_view>> values);

 private:
  TStringList lines_;
  TStructureGenerator* generator_ = nullptr;
  std::string fileName_;
  std::string lineEnd_;
};

// The languages a settings unit can be written in.
enum class TUnitLanguage { ulPascal, ulCpp };

// A new writer of that language: TSettingsCodeWriter or TSettingsCppWriter.
NW_EXPERT_CORE_API std::unique_ptr<TSettingsWriter> NewSettingsWriter(TUnitLanguage language);

}  // namespace nw

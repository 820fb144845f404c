// What the two unit writers share: the lines of the unit being written, the structure
// they are written from, the unit's file name, and the ways of appending lines.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "NwExpertCoreExport.h"
#include "NwSettingsStructure.h"
#include "nw/platform/Classes.h"

namespace nw {

// Raised when a structure cannot become a unit that compiles; nothing has been written.
class NW_EXPERT_CORE_API ESettingsCodeWriter : public Exception {
  NW_CLASS(ESettingsCodeWriter, Exception)
  using Exception::Exception;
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
  NW_CLASS(TSettingsWriter, TObject)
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
  // Raises ESettingsCodeWriter when the structure cannot become a unit of the writer's
  // language; the message lists every problem.
  virtual void CheckStructure() const = 0;

 protected:
  // `lineEnd` follows each line in Text: CR LF or LF.
  explicit TSettingsWriter(std::string_view lineEnd) : lineEnd_(lineEnd) {}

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

}  // namespace nw

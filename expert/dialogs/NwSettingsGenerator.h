// The settings unit wizard: plugs the expert into the IDE as the gallery wizard "Settings
// unit" and runs it (source dialog, structure build, structure editor, new unit module,
// generated text in the module's source editor).
#pragma once

#include <string>

#include "NwExpertExport.h"
#include "NwSettingsStructure.h"
#include "NwSettingsWriter.h"
#include "ToolsAPI.h"

namespace nw {

// The gallery wizard "Settings unit" on the page "New". Held by the IDE through interface
// references; keeps no state between runs.
class NW_EXPERT_API TSettingsUnitWizard : public TInterfacedObject, public IOTAFormWizard {
  NW_EXPORTED_CLASS(TSettingsUnitWizard)
  NW_INTERFACES(TInterfacedObject, IOTANotifier, IOTAWizard, IOTARepositoryWizard, IOTAFormWizard)

  void AfterSave() override {}
  void BeforeSave() override {}
  void Destroyed() override {}
  void Modified() override {}
  std::string GetIDString() override { return "Orvane.Settings.NewUnit"; }
  std::string GetName() override { return "Settings unit"; }
  TWizardState GetState() override { return 0; }
  // Runs the expert in the language chosen in the source dialog. The structure editor's
  // "Generate" is taken only once that language's writer can write the structure, so a
  // module is created only for a unit that will be written. The reader made by the source
  // dialog is destroyed when Execute ends, also when a step fails; failures pass out
  // unchanged. Cancelling a dialog creates nothing.
  void Execute() override;
  std::string GetAuthor() override { return "Orvane"; }
  std::string GetComment() override { return "Generate a new settings unit"; }
  std::string GetPage() override { return "New"; }
  std::uintptr_t GetGlyph() override { return 0; }

  // Has the IDE create a new unit module (a C++ header for ulCpp) and returns the editor
  // of its first file.
  IPtr<IOTAEditor> GetFileEditor(TUnitLanguage language = TUnitLanguage::ulPascal);
  // Replaces the whole buffer behind `writer` with the unit of that language generated
  // from the structure of `generator`, named after `fileName`.
  void GenerateUnit(const IPtr<IOTAEditWriter>& writer, const std::string& fileName,
                    TStructureGenerator& generator,
                    TUnitLanguage language = TUnitLanguage::ulPascal);
};

// Tells the IDE how to create the new unit: a plain, unnamed unit (or C++ header) with no
// form, shown in the editor, in the active project when there is a project group.
class NW_EXPERT_API TSettingsUnitCreator : public TInterfacedObject, public IOTAModuleCreator {
  NW_EXPORTED_CLASS(TSettingsUnitCreator)
  NW_INTERFACES(TInterfacedObject, IOTACreator, IOTAModuleCreator)
  explicit TSettingsUnitCreator(TUnitLanguage language = TUnitLanguage::ulPascal)
      : language_(language) {}

  std::string GetCreatorType() override {
    return language_ == TUnitLanguage::ulCpp ? "Header" : "Unit";
  }
  bool GetExisting() override { return false; }
  std::string GetFileSystem() override { return {}; }
  IPtr<IOTAModule> GetOwner() override;
  bool GetUnnamed() override { return true; }
  std::string GetAncestorName() override { return {}; }
  std::string GetImplFileName() override { return {}; }
  std::string GetIntfFileName() override { return {}; }
  std::string GetFormName() override { return {}; }
  bool GetMainForm() override { return false; }
  bool GetShowForm() override { return false; }
  bool GetShowSource() override { return true; }
  IPtr<IOTAFile> NewFormFile(const std::string&, const std::string&) override { return nullptr; }
  IPtr<IOTAFile> NewImplSource(const std::string&, const std::string&,
                               const std::string&) override {
    return nullptr;
  }
  IPtr<IOTAFile> NewIntfSource(const std::string&, const std::string&,
                               const std::string&) override {
    return nullptr;
  }
  void FormCreated(const IPtr<IOTAFormEditor>&) override {}

 private:
  TUnitLanguage language_;
};

// Asks the IDE's services for its module services; true when it got them.
NW_EXPERT_API bool GetModuleServices(IPtr<IOTAModuleServices>& services);
// The first open module that is a project group, or none.
NW_EXPERT_API IPtr<IOTAProjectGroup> GetProjectGroup();

}  // namespace nw

// Called by the IDE when it loads the expert: registers the one wizard.
extern "C" NW_EXPERT_API void Register();

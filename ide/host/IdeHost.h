// The host the expert runs in: open modules with source editors and edit
// writers, module services that create new units, an optional project group, the loading
// of expert packages (a shared library and its Register procedure) and the gallery of the
// wizards they register.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ToolsAPI.h"

namespace nw::host {

class TSourceEditor;

// Writes into one source editor's buffer; its position starts at the buffer's beginning.
class TEditWriter : public TInterfacedObject, public IOTAEditWriter {
  NW_CLASS(TEditWriter, TInterfacedObject)
  NW_INTERFACES(TInterfacedObject, IOTAEditWriter)
  explicit TEditWriter(TSourceEditor* editor);
  void DeleteTo(std::int32_t toPos) override;
  void Insert(const char* text) override;

 private:
  IPtr<TSourceEditor> editor_;
  size_t pos_ = 0;
};

// The editor of a unit's source: its file name and the text buffer that its writers change.
class TSourceEditor : public TInterfacedObject, public IOTASourceEditor {
  NW_CLASS(TSourceEditor, TInterfacedObject)
  NW_INTERFACES(TInterfacedObject, IOTAEditor, IOTASourceEditor)
  TSourceEditor(std::string fileName, std::string text)
      : Text(std::move(text)), fileName_(std::move(fileName)) {}
  std::string GetFileName() override { return fileName_; }
  IPtr<IOTAEditWriter> CreateWriter() override;

  // The buffer: the unit's whole text.
  std::string Text;

 private:
  std::string fileName_;
};

// An open unit: one file, its source.
class TUnitModule : public TInterfacedObject, public IOTAModule {
  NW_CLASS(TUnitModule, TInterfacedObject)
  NW_INTERFACES(TInterfacedObject, IOTAModule)
  TUnitModule(std::string fileName, std::string text)
      : source_(new TSourceEditor(std::move(fileName), std::move(text))) {}
  std::string GetFileName() override { return source_->GetFileName(); }
  int GetModuleFileCount() override { return 1; }
  IPtr<IOTAEditor> GetModuleFileEditor(int index) override;
  TSourceEditor& Source() const { return *source_; }

 private:
  IPtr<TSourceEditor> source_;
};

// The project of one folder; new units owned by it go into that folder.
class TProject : public TInterfacedObject, public IOTAProject {
  NW_CLASS(TProject, TInterfacedObject)
  NW_INTERFACES(TInterfacedObject, IOTAModule, IOTAProject)
  explicit TProject(std::string folder);
  std::string GetFileName() override { return fileName_; }
  int GetModuleFileCount() override { return 0; }
  IPtr<IOTAEditor> GetModuleFileEditor(int) override { return nullptr; }
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
  std::string fileName_;
};

// A project group holding one project, which is the active one.
class TProjectGroup : public TInterfacedObject, public IOTAProjectGroup {
  NW_CLASS(TProjectGroup, TInterfacedObject)
  NW_INTERFACES(TInterfacedObject, IOTAModule, IOTAProjectGroup)
  explicit TProjectGroup(IPtr<TProject> project) : project_(std::move(project)) {}
  std::string GetFileName() override { return "ProjectGroup1.groupproj"; }
  int GetModuleFileCount() override { return 0; }
  IPtr<IOTAEditor> GetModuleFileEditor(int) override { return nullptr; }
  IPtr<IOTAProject> GetActiveProject() override { return project_; }

 private:
  IPtr<TProject> project_;
};

// The host's global services: the open modules and the creation of new units and C++
// headers (creator types "Unit" and "Header"). A new one goes into its owner project's
// folder, or into the default folder without an owner, under the next free default name
// (Unit1.pas, Unit2.pas ..., or Unit1.h ...) that no open module and no file there has.
class TModuleServices : public TInterfacedObject, public IOTAModuleServices {
  NW_CLASS(TModuleServices, TInterfacedObject)
  NW_INTERFACES(TInterfacedObject, IOTAModuleServices)
  explicit TModuleServices(std::string defaultFolder) : defaultFolder_(std::move(defaultFolder)) {}
  int GetModuleCount() override { return static_cast<int>(modules_.size()); }
  IPtr<IOTAModule> GetModule(int index) override;
  // Creates a unit from an IOTAModuleCreator of type "Unit"; other creators raise Exception.
  IPtr<IOTAModule> CreateModule(const IPtr<IOTACreator>& creator) override;

  // Opens a module that exists before any wizard runs (a project group, say).
  void OpenModule(IPtr<IOTAModule> module) { modules_.push_back(std::move(module)); }
  // The units created so far, in creation order.
  const std::vector<IPtr<TUnitModule>>& NewUnits() const { return newUnits_; }

 private:
  std::string NextUnitName(const std::string& folder, const std::string& extension) const;

  std::string defaultFolder_;
  std::vector<IPtr<IOTAModule>> modules_;
  std::vector<IPtr<TUnitModule>> newUnits_;
};

// Saves a new unit's text to its file, which must not exist yet (nothing is overwritten).
// Raises EInOutError when the file exists or cannot be written.
void SaveNewUnit(TUnitModule& unit);

// The text a new unit starts with before a wizard replaces it.
std::string DefaultUnitText(const std::string& unitName);
// The text a new C++ header starts with.
std::string DefaultHeaderText();

// One host session: installs the services object and the wizard registrar while it lives,
// loads expert packages and keeps the wizards they register. Destroying it releases the
// wizards and the services before it unloads the packages whose code they run.
class TIdeHost {
 public:
  // New units go into `folder`; with `withProject`, a project group whose active project is
  // that folder's project is open too.
  TIdeHost(const std::string& folder, bool withProject);
  ~TIdeHost();
  TIdeHost(const TIdeHost&) = delete;
  TIdeHost& operator=(const TIdeHost&) = delete;

  // Loads the shared library `fileName` and calls its exported Register. Raises Exception
  // when the library cannot be loaded or exports no Register.
  void LoadPackage(const std::string& fileName);
  const std::vector<IPtr<IOTAWizard>>& Wizards() const { return wizards_; }
  // The gallery wizard with that page and name, or none.
  IPtr<IOTARepositoryWizard> FindGalleryWizard(const std::string& page,
                                               const std::string& name) const;
  TModuleServices& Services() const { return *services_; }

 private:
  IPtr<TModuleServices> services_;
  std::vector<IPtr<IOTAWizard>> wizards_;
  std::vector<void*> libraries_;
};

// The expert library's file: $NWSETTINGS_EXPERT when set, else the first of
// libNwSettingsExpert.so beside the program or in ../lib from it that exists (the last
// candidate when none does).
std::string FindExpertLibrary();

}  // namespace nw::host

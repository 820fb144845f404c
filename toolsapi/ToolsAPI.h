// The tools interfaces that the settings expert uses and the host program implements:
// the interfaces of wizards, module creators, modules, editors and edit writers, the
// global services object and wizard registration. The expert links against this library;
// the host program fills in the services and receives the registered wizards.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "nw/platform/System.h"

#if defined(_WIN32)
#if defined(NW_BUILDING_TOOLSAPI)
#define NW_OTA_API __declspec(dllexport)
#else
#define NW_OTA_API __declspec(dllimport)
#endif
#else
#define NW_OTA_API __attribute__((visibility("default")))
#endif

namespace nw {

// States a wizard reports to the menu that shows it.
enum TWizardStateItem : std::uint8_t { wsEnabled = 1, wsChecked = 2 };
using TWizardState = std::uint8_t;  // set of TWizardStateItem

class IOTAModule;
class IOTAProject;

// Told about saving, modification and destruction of what it is attached to.
class IOTANotifier : public virtual IInterface {
 public:
  static constexpr TGUID IID = TGUID::FromString("{F17A7BCF-E07D-11D1-AB0B-00C04FB16FB3}");
  virtual void AfterSave() = 0;
  virtual void BeforeSave() = 0;
  virtual void Destroyed() = 0;
  virtual void Modified() = 0;
};

// A wizard the IDE can run.
class IOTAWizard : public IOTANotifier {
 public:
  static constexpr TGUID IID = TGUID::FromString("{B75C0CE0-EEA6-11D1-9504-00608CCBF153}");
  // A unique identifier of the wizard, such as "Company.Product.Wizard".
  virtual std::string GetIDString() = 0;
  virtual std::string GetName() = 0;
  virtual TWizardState GetState() = 0;
  virtual void Execute() = 0;
};

// A wizard listed in the IDE's new-item gallery.
class IOTARepositoryWizard : public IOTAWizard {
 public:
  static constexpr TGUID IID = TGUID::FromString("{B75C0CE1-EEA6-11D1-9504-00608CCBF153}");
  virtual std::string GetAuthor() = 0;
  virtual std::string GetComment() = 0;
  // The gallery page the wizard appears on.
  virtual std::string GetPage() = 0;
  // An icon handle; 0 lets the IDE show its default icon.
  virtual std::uintptr_t GetGlyph() = 0;
};

// The form-wizard kind of gallery wizard; adds nothing.
class IOTAFormWizard : public IOTARepositoryWizard {
 public:
  static constexpr TGUID IID = TGUID::FromString("{36C8BF35-EFFE-11D1-AB1D-00C04FB16FB3}");
};

// A source text a creator supplies for a new file.
class IOTAFile : public virtual IInterface {
 public:
  static constexpr TGUID IID = TGUID::FromString("{7FF5818B-05A8-4C4D-A300-B77C9DA086C5}");
  virtual std::string GetSource() = 0;
};

// The designer of a form; the expert makes no forms and uses none of it.
class IOTAFormEditor : public virtual IInterface {
 public:
  static constexpr TGUID IID = TGUID::FromString("{A0F50C95-7FC6-4B0E-869E-5AA21C87A295}");
};

// Answers the IDE's questions about a module it is asked to create.
class IOTACreator : public virtual IInterface {
 public:
  static constexpr TGUID IID = TGUID::FromString("{6EDB9B9E-F57A-11D1-AB23-00C04FB16FB3}");
  // "Unit", "Header" (a C++ header), "Form", "Text" ...: what kind of module to create.
  virtual std::string GetCreatorType() = 0;
  virtual bool GetExisting() = 0;
  virtual std::string GetFileSystem() = 0;
  // The module (a project) the new module goes into, or none.
  virtual IPtr<IOTAModule> GetOwner() = 0;
  // True: the IDE names the new module (Unit1, Unit2 ...).
  virtual bool GetUnnamed() = 0;
};

// A creator of a unit module, with or without a form.
class IOTAModuleCreator : public IOTACreator {
 public:
  static constexpr TGUID IID = TGUID::FromString("{6EDB9B9A-F57A-11D1-AB23-00C04FB16FB3}");
  virtual std::string GetAncestorName() = 0;
  // File names; empty leaves the choice to the IDE.
  virtual std::string GetImplFileName() = 0;
  virtual std::string GetIntfFileName() = 0;
  virtual std::string GetFormName() = 0;
  virtual bool GetMainForm() = 0;
  virtual bool GetShowForm() = 0;
  virtual bool GetShowSource() = 0;
  // Source texts of the new module's files; none lets the IDE use its default text.
  virtual IPtr<IOTAFile> NewFormFile(const std::string& formIdent,
                                     const std::string& ancestorIdent) = 0;
  virtual IPtr<IOTAFile> NewImplSource(const std::string& moduleIdent, const std::string& formIdent,
                                       const std::string& ancestorIdent) = 0;
  virtual IPtr<IOTAFile> NewIntfSource(const std::string& moduleIdent, const std::string& formIdent,
                                       const std::string& ancestorIdent) = 0;
  virtual void FormCreated(const IPtr<IOTAFormEditor>& formEditor) = 0;
};

// Writes into an editor's buffer at a position that starts at the beginning.
class IOTAEditWriter : public virtual IInterface {
 public:
  static constexpr TGUID IID = TGUID::FromString("{3F00EE44-5827-435D-956E-B181D10EBFEF}");
  // Deletes from the current position up to `toPos` (a character offset; past the end
  // means to the end).
  virtual void DeleteTo(std::int32_t toPos) = 0;
  // Inserts the zero-terminated `text` at the current position and moves past it.
  virtual void Insert(const char* text) = 0;
};

// The editor of one file of a module.
class IOTAEditor : public virtual IInterface {
 public:
  static constexpr TGUID IID = TGUID::FromString("{1BF2F214-1975-4FE6-93F5-80727F1A0E9A}");
  virtual std::string GetFileName() = 0;
};

// The editor of a source file.
class IOTASourceEditor : public IOTAEditor {
 public:
  static constexpr TGUID IID = TGUID::FromString("{F17A7BD1-E07D-11D1-AB0B-00C04FB16FB3}");
  virtual IPtr<IOTAEditWriter> CreateWriter() = 0;
};

// An open module: a unit, a project, a project group.
class IOTAModule : public virtual IInterface {
 public:
  static constexpr TGUID IID = TGUID::FromString("{89AE59A6-3AC9-45F6-8C63-6F33EF7B62AA}");
  virtual std::string GetFileName() = 0;
  virtual int GetModuleFileCount() = 0;
  // The editor of the module's file `index` (0: its source).
  virtual IPtr<IOTAEditor> GetModuleFileEditor(int index) = 0;
};

// A project: the module that new units are added to.
class IOTAProject : public IOTAModule {
 public:
  static constexpr TGUID IID = TGUID::FromString("{35881C63-C5E3-40F8-92CF-E8179E1E6C41}");
};

// The open group of projects.
class IOTAProjectGroup : public IOTAModule {
 public:
  static constexpr TGUID IID = TGUID::FromString("{F17A7BCB-E07D-11D1-AB0B-00C04FB16FB3}");
  virtual IPtr<IOTAProject> GetActiveProject() = 0;
};

// The IDE's open modules, and the creation of new ones.
class IOTAModuleServices : public virtual IInterface {
 public:
  static constexpr TGUID IID = TGUID::FromString("{F17A7BCD-E07D-11D1-AB0B-00C04FB16FB3}");
  virtual int GetModuleCount() = 0;
  virtual IPtr<IOTAModule> GetModule(int index) = 0;
  // Creates a module from the creator's answers; the module is open in the IDE afterwards.
  virtual IPtr<IOTAModule> CreateModule(const IPtr<IOTACreator>& creator) = 0;
};

// The IDE's global services object, set by the host; none while no host runs. Ask it for
// IOTAModuleServices with Supports.
NW_OTA_API extern IPtr<IInterface> BorlandIDEServices;

// What the host does with a wizard that a package registers.
using TWizardRegistrar = std::function<void(const IPtr<IOTAWizard>&)>;
// Installs the host's registrar (an empty one uninstalls it).
NW_OTA_API void SetWizardRegistrar(TWizardRegistrar registrar);

// Hands a package's wizard to the host, which lists it and runs its Execute when the
// user picks it. Raises Exception when no host has installed a registrar.
NW_OTA_API void RegisterPackageWizard(const IPtr<IOTAWizard>& wizard);

}  // namespace nw

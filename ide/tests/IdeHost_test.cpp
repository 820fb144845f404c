// The host's own side of the Open Tools API: edit writers, new units and their names.
#include "IdeHost.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "nw/Contnrs.h"

namespace nw {
namespace {

namespace fs = std::filesystem;
using host::TModuleServices;
using host::TSourceEditor;

// Checks how the host edits source text, names new units and saves them. The edit cases are a
// table of small edits run on the same six letters. The module tests hand a stub creator to the
// services, which pick a file name and keep the new module in memory; a separate save step puts
// its text on disk. A name can therefore be taken by a file in the folder or by a unit not saved
// yet.
TEST(TEditWriter, DeletesAndInsertsFromItsPosition) {
  struct TCase {
    const char* id;
    std::function<void(IOTAEditWriter&)> edit;
    const char* result;
  } cases[] = {
      {"delete to the end", [](IOTAEditWriter& w) { w.DeleteTo(2147483647); }, ""},
      {"delete a part", [](IOTAEditWriter& w) { w.DeleteTo(2); }, "cdef"},
      {"negative deletes nothing", [](IOTAEditWriter& w) { w.DeleteTo(-1); }, "abcdef"},
      {"insert at the start", [](IOTAEditWriter& w) { w.Insert("12"); }, "12abcdef"},
      {"insert moves the position",
       [](IOTAEditWriter& w) {
         // Offsets count in the text as it now stands: it is "12abcdef" with the position at 2, so
         // deleting up to 3 removes just "a". Counted in the original text, the result would be
         // "12def".
         w.Insert("12");
         w.DeleteTo(3);  // from after "12" up to offset 3
       },
       "12bcdef"},
      {"replace everything",
       [](IOTAEditWriter& w) {
         // An offset far past the end stops at the end, so a caller can clear the text without
         // knowing its length.
         w.DeleteTo(2147483647);
         w.Insert("unit X;\r\n");
       },
       "unit X;\r\n"},
  };
  for (const TCase& c : cases) {
    // A new editor for each row, so that no edit carries over to the next.
    IPtr<TSourceEditor> editor(new TSourceEditor("Unit1.pas", "abcdef"));
    IPtr<IOTAEditWriter> writer = editor->CreateWriter();
    c.edit(*writer);
    // Read while the writer is still held: edits must reach Text at once, not when the writer is
    // released.
    EXPECT_EQ(editor->Text, c.result) << c.id;
  }
}

// Answers like a plain unnamed unit creator; `type` and `existing` can be changed.
class TTestCreator : public TInterfacedObject, public IOTAModuleCreator {
  NW_CLASS(TTestCreator, TInterfacedObject)
  NW_INTERFACES(TInterfacedObject, IOTACreator, IOTAModuleCreator)
  std::string type = "Unit";
  bool existing = false;
  // Null lets the services use their own folder; a project sends the unit to the project's folder
  // instead.
  IPtr<IOTAModule> owner;

  std::string GetCreatorType() override { return type; }
  bool GetExisting() override { return existing; }
  std::string GetFileSystem() override { return {}; }
  IPtr<IOTAModule> GetOwner() override { return owner; }
  bool GetUnnamed() override { return true; }
  std::string GetAncestorName() override { return {}; }
  // Empty, together with GetUnnamed being true, which leaves the choice of file name to the host.
  std::string GetImplFileName() override { return {}; }
  std::string GetIntfFileName() override { return {}; }
  std::string GetFormName() override { return {}; }
  bool GetMainForm() override { return false; }
  bool GetShowForm() override { return false; }
  bool GetShowSource() override { return true; }
  IPtr<IOTAFile> NewFormFile(const std::string&, const std::string&) override { return nullptr; }
  // Null means the creator brings no text, and the host then fills the unit with its default text.
  IPtr<IOTAFile> NewImplSource(const std::string&, const std::string&,
                               const std::string&) override {
    return nullptr;
  }
  IPtr<IOTAFile> NewIntfSource(const std::string&, const std::string&,
                               const std::string&) override {
    return nullptr;
  }
  void FormCreated(const IPtr<IOTAFormEditor>&) override {}
};

class ModuleServicesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "nwide-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string File(const std::string& name) const { return (fs::path(folder_) / name).string(); }
  // Returns the name alone; the module stays reachable through the services' NewUnits, which the
  // tests rely on after this call.
  std::string CreateUnit(TModuleServices& services, IPtr<IOTAModule> owner = nullptr) {
    IPtr<TTestCreator> creator(new TTestCreator);
    creator->owner = owner;
    return services.CreateModule(IPtr<IOTACreator>(creator.get()))->GetFileName();
  }
  std::string folder_;
};

TEST_F(ModuleServicesTest, NewUnitsTakeTheNextFreeName) {
  IPtr<TModuleServices> services(new TModuleServices(folder_));
  EXPECT_EQ(CreateUnit(*services), File("Unit1.pas"));
  std::ofstream(File("Unit2.pas")) << "kept";
  // Unit1 exists in memory but not on disk, and Unit2 on disk but not in memory. Both count as
  // taken, so the next name is Unit3.
  EXPECT_EQ(CreateUnit(*services), File("Unit3.pas"));
  ASSERT_EQ(services->NewUnits().size(), 2u);
  // The default text is made from the unit's name without folder or extension.
  EXPECT_EQ(services->NewUnits()[0]->Source().Text, host::DefaultUnitText("Unit1"));
  IPtr<IOTASourceEditor> source;
  EXPECT_TRUE(Supports(services->NewUnits()[1]->GetModuleFileEditor(0), source));
  EXPECT_EQ(source->GetFileName(), File("Unit3.pas"));
}

TEST_F(ModuleServicesTest, UnitsGoIntoTheOwnerProjectsFolder) {
  fs::create_directory(File("project"));
  IPtr<IOTAModule> project(new host::TProject(File("project")));
  IPtr<TModuleServices> services(new TModuleServices(folder_));
  // The services were given folder_, so a result inside "project" shows that the owner's folder
  // takes precedence.
  EXPECT_EQ(CreateUnit(*services, project), (fs::path(File("project")) / "Unit1.pas").string());
}

TEST_F(ModuleServicesTest, OnlyNewUnitsAreCreated) {
  IPtr<TModuleServices> services(new TModuleServices(folder_));
  IPtr<TTestCreator> form(new TTestCreator);
  form->type = "Form";
  EXPECT_THROW(services->CreateModule(IPtr<IOTACreator>(form.get())), Exception);
  IPtr<TTestCreator> existing(new TTestCreator);
  existing->existing = true;
  EXPECT_THROW(services->CreateModule(IPtr<IOTACreator>(existing.get())), Exception);
  // A refused request must leave no half-made module behind in the services' list.
  EXPECT_EQ(services->GetModuleCount(), 0);
}

TEST_F(ModuleServicesTest, SavingNeverOverwrites) {
  IPtr<TModuleServices> services(new TModuleServices(folder_));
  CreateUnit(*services);
  // A reference into a module held by the services, so `services` must stay alive while it is
  // used.
  host::TUnitModule& unit = *services->NewUnits()[0];
  unit.Source().Text = "unit Unit1;\r\n";
  // Succeeds because creating the unit only reserved its name; this call is what makes the file.
  host::SaveNewUnit(unit);
  std::ifstream in(File("Unit1.pas"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "unit Unit1;\r\n");
  unit.Source().Text = "other";
  // The file now exists, so even the unit that wrote it cannot save over it.
  EXPECT_THROW(host::SaveNewUnit(unit), EInOutError);
}

}  // namespace
}  // namespace nw

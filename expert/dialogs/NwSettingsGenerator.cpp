/*
 * Runs the settings wizard from the source dialog to the finished unit in an IDE editor. Execute
 * drives the steps in order and passes one reader through all of them: it is built, edited in
 * place, then written out. The IDE module is created only after the editor was left with
 * "Generate", because its source editor supplies the file name that GenerateUnit needs.
 */
#include "NwSettingsGenerator.h"

#include <memory>

#include "FSettingsEdit.h"
#include "FSettingsSource.h"
#include "NwSettingsCodeWriter.h"
#include "nw/Contnrs.h"

namespace nw {

namespace {
constexpr std::int32_t kWholeBuffer = 2147483647;

// The module services, which the wizard cannot work without.
IPtr<IOTAModuleServices> RequireModuleServices() {
  IPtr<IOTAModuleServices> services;
  // Both a refusal and a null reference end in the exception, so callers can use the result
  // unchecked.
  if (!GetModuleServices(services) || !services)
    throw Exception("The IDE offers no module services");
  return services;
}
}  // namespace

bool GetModuleServices(IPtr<IOTAModuleServices>& services) {
  return Supports(BorlandIDEServices, services);
}

// Returns null only when no open module is a project group; without module services it throws
// instead.
IPtr<IOTAProjectGroup> GetProjectGroup() {
  IPtr<IOTAModuleServices> services = RequireModuleServices();
  const int count = services->GetModuleCount();
  for (int i = 0; i < count; ++i) {
    IPtr<IOTAProjectGroup> group;
    if (Supports(services->GetModule(i), group)) return group;
  }
  return nullptr;
}

IPtr<IOTAModule> TSettingsUnitCreator::GetOwner() {
  IPtr<IOTAProjectGroup> group = GetProjectGroup();
  // With no group open the new module gets no owner.
  if (!group) return nullptr;
  return group->GetActiveProject();
}

void TSettingsUnitWizard::Execute() {
  TUnitLanguage language = TUnitLanguage::ulPascal;
  std::unique_ptr<TStructureGenerator> reader = GetSettingsGenerator(language);
  if (!reader) return;
  reader->BuildStructure();
  std::unique_ptr<TSettingsWriter> checker = NewSettingsWriter(language);
  // The checker gets a plain pointer to the reader. Being declared later, it is destroyed first.
  checker->SetGenerator(reader.get());
  if (!EditStructure(*reader, checker.get())) return;
  IPtr<IOTAEditor> editor = GetFileEditor(language);
  IPtr<IOTASourceEditor> source;
  if (!Supports(editor, source)) return;
  const std::string fileName = source->GetFileName();
  IPtr<IOTAEditWriter> writer = source->CreateWriter();
  GenerateUnit(writer, fileName, *reader, language);
}

IPtr<IOTAEditor> TSettingsUnitWizard::GetFileEditor(TUnitLanguage language) {
  IPtr<IOTACreator> creator(new TSettingsUnitCreator(language));
  IPtr<IOTAModule> module = RequireModuleServices()->CreateModule(creator);
  // Stops here rather than calling through a null module below.
  if (!module) throw Exception("The IDE created no module for the new unit");
  return module->GetModuleFileEditor(0);
}

void TSettingsUnitWizard::GenerateUnit(const IPtr<IOTAEditWriter>& writer,
                                       const std::string& fileName, TStructureGenerator& generator,
                                       TUnitLanguage language) {
  // A fresh writer is used because the file name was not known when the checker was made.
  std::unique_ptr<TSettingsWriter> code = NewSettingsWriter(language);
  // The cast holds only for the Pascal writer, hence the test. The option is read after editing,
  // so the user's last choice counts.
  if (language == TUnitLanguage::ulPascal)
    static_cast<TSettingsCodeWriter&>(*code).SetAssignDefaults(
        generator.UnitOptions().PascalDefaults);
  code->SetFileName(fileName);
  code->SetGenerator(&generator);
  code->Generate();
  // Generate has already finished, so if it throws, the buffer still has its old content.
  writer->DeleteTo(kWholeBuffer);
  writer->Insert(code->Text().c_str());
}

}  // namespace nw

void Register() {
  nw::IPtr<nw::IOTAWizard> wizard(new nw::TSettingsUnitWizard);
  nw::RegisterPackageWizard(wizard);
}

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
  if (!GetModuleServices(services) || !services)
    throw Exception("The IDE offers no module services");
  return services;
}
}  // namespace

bool GetModuleServices(IPtr<IOTAModuleServices>& services) {
  return Supports(BorlandIDEServices, services);
}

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
  if (!group) return nullptr;
  return group->GetActiveProject();
}

void TSettingsUnitWizard::Execute() {
  std::unique_ptr<TStructureGenerator> reader = GetSettingsGenerator();
  if (!reader) return;
  reader->BuildStructure();
  if (!EditStructure(*reader)) return;
  IPtr<IOTAEditor> editor = GetFileEditor();
  IPtr<IOTASourceEditor> source;
  if (!Supports(editor, source)) return;
  const std::string fileName = source->GetFileName();
  IPtr<IOTAEditWriter> writer = source->CreateWriter();
  GenerateUnit(writer, fileName, *reader);
}

IPtr<IOTAEditor> TSettingsUnitWizard::GetFileEditor() {
  IPtr<IOTACreator> creator(new TSettingsUnitCreator);
  IPtr<IOTAModule> module = RequireModuleServices()->CreateModule(creator);
  if (!module) throw Exception("The IDE created no module for the new unit");
  return module->GetModuleFileEditor(0);
}

void TSettingsUnitWizard::GenerateUnit(const IPtr<IOTAEditWriter>& writer,
                                       const std::string& fileName,
                                       TStructureGenerator& generator) {
  TSettingsCodeWriter code;
  code.SetFileName(fileName);
  code.SetGenerator(&generator);
  code.SetAssignDefaults(generator.UnitOptions().PascalDefaults);
  code.Generate();
  writer->DeleteTo(kWholeBuffer);
  writer->Insert(code.Text().c_str());
}

}  // namespace nw

void Register() {
  nw::IPtr<nw::IOTAWizard> wizard(new nw::TSettingsUnitWizard);
  nw::RegisterPackageWizard(wizard);
}

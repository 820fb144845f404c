/*
 * Plays the development environment for an expert library. A host publishes its services and a
 * registrar through globals, then loading a package runs its Register, which hands wizards back
 * through that registrar. An executed wizard asks the services for a module and gets one whose
 * text lives in an editor buffer. Nothing reaches the disk until SaveNewUnit is called. Teardown
 * order matters, because wizard code lives in the loaded libraries.
 */
#include "IdeHost.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "nw/Contnrs.h"
#include "nw/platform/SysUtils.h"

namespace nw::host {

namespace fs = std::filesystem;

TEditWriter::TEditWriter(TSourceEditor* editor) : editor_(editor) {}

// Erases from the writer's position up to toPos, counted in the text as it now stands; the
// position stays. Negative values count as 0 and large ones as the end, and a toPos at or before
// the position erases nothing. On "abcdef", Insert("XY") moves to 2 and DeleteTo(4) then leaves
// "XYcdef".
void TEditWriter::DeleteTo(std::int32_t toPos) {
  std::string& text = editor_->Text;
  const size_t end = std::min(text.size(), static_cast<size_t>(std::max<std::int32_t>(toPos, 0)));
  if (end > pos_) text.erase(pos_, end - pos_);
}

void TEditWriter::Insert(const char* text) {
  const std::string_view inserted(text);
  editor_->Text.insert(pos_, inserted);
  // Moving past the new text makes successive inserts follow each other in call order.
  pos_ += inserted.size();
}

IPtr<IOTAEditWriter> TSourceEditor::CreateWriter() {
  return IPtr<IOTAEditWriter>(new TEditWriter(this));
}

IPtr<IOTAEditor> TUnitModule::GetModuleFileEditor(int index) {
  if (index != 0) throw EListError("Module file index out of bounds (" + IntToStr(index) + ")");
  return source_;
}

TProject::TProject(std::string folder) : folder_(std::move(folder)) {
  // /work/Demo gives /work/Demo/Demo.dpr. A path ending in a slash has an empty last part and
  // falls back to Project1.
  const std::string name = fs::path(folder_).lexically_normal().filename().string();
  fileName_ =
      (fs::path(folder_) / ((name.empty() || name == "." ? "Project1" : name) + ".dpr")).string();
}

IPtr<IOTAModule> TModuleServices::GetModule(int index) {
  if (index < 0 || index >= GetModuleCount())
    throw EListError("Module index out of bounds (" + IntToStr(index) + ")");
  return modules_[static_cast<size_t>(index)];
}

std::string DefaultUnitText(const std::string& unitName) {
  return "unit " + unitName + ";\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n";
}

std::string DefaultHeaderText() { return "#pragma once\n"; }

std::string TModuleServices::NextUnitName(const std::string& folder,
                                          const std::string& extension) const {
  for (int n = 1;; ++n) {
    const std::string name = "Unit" + IntToStr(n);
    const std::string file = (fs::path(folder) / (name + extension)).string();
    bool taken = fs::exists(fs::path(file));
    // New units are not on disk yet, so open modules count as well; otherwise two units made in
    // one session would share a name. With Unit1.pas on disk and Unit2.pas open, the result is
    // Unit3.pas. Only file names are compared, ignoring ASCII case and folder.
    for (const IPtr<IOTAModule>& module : modules_)
      taken = taken || SameTextAscii(ExtractFileName(module->GetFileName()), name + extension);
    if (!taken) return file;
  }
}

IPtr<IOTAModule> TModuleServices::CreateModule(const IPtr<IOTACreator>& creator) {
  IPtr<IOTAModuleCreator> unitCreator;
  const std::string creatorType = creator->GetCreatorType();
  const bool header = creatorType == "Header";
  // Supports comes first because it also fills unitCreator, which everything below uses.
  if (!Supports(creator, unitCreator) || (creatorType != "Unit" && !header) ||
      creator->GetExisting())
    throw Exception("The host creates only new units and C++ headers");
  std::string folder = defaultFolder_;
  if (IPtr<IOTAModule> owner = creator->GetOwner()) folder = ExtractFilePath(owner->GetFileName());
  std::string fileName = unitCreator->GetImplFileName();
  // A name given by the creator is used as it stands, without the folder put before it.
  if (creator->GetUnnamed() || fileName.empty())
    fileName = NextUnitName(folder, header ? ".h" : ".pas");
  const std::string unitName = ChangeFileExt(ExtractFileName(fileName), "");
  std::string text = header ? DefaultHeaderText() : DefaultUnitText(unitName);
  // When the creator supplies no source, the default text stays.
  if (IPtr<IOTAFile> source = unitCreator->NewImplSource(unitName, unitCreator->GetFormName(),
                                                         unitCreator->GetAncestorName()))
    text = source->GetSource();
  IPtr<TUnitModule> unit(new TUnitModule(fileName, text));
  // Both lists share one object: modules_ serves lookup and name search, newUnits_ tells the
  // caller what to save. Later edits through a writer therefore show in the saved text.
  modules_.push_back(unit);
  newUnits_.push_back(unit);
  return unit;
}

void SaveNewUnit(TUnitModule& unit) {
  const std::string fileName = unit.GetFileName();
  const std::string& text = unit.Source().Text;
  // O_EXCL makes the check for an existing file and its creation one step.
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw EInOutError::FromErrno("Cannot create the unit", fileName, errno);
  size_t written = 0;
  while (written < text.size()) {
    // One call may take only part of the text, so the loop goes on from the bytes already written.
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Kept at once, since close and unlink may change errno.
      const int error = errno;
      ::close(fd);
      ::unlink(fileName.c_str());
      throw EInOutError::FromErrno("Cannot write the unit", fileName, error);
    }
    written += static_cast<size_t>(n);
  }
  // Some write errors surface only on close, so a failure here also removes the file and raises.
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(fileName.c_str());
    throw EInOutError::FromErrno("Cannot write the unit", fileName, error);
  }
}

TIdeHost::TIdeHost(const std::string& folder, bool withProject)
    : services_(new TModuleServices(folder)) {
  if (withProject) {
    IPtr<TProject> project(new TProject(folder));
    services_->OpenModule(IPtr<IOTAModule>(new TProjectGroup(project)));
  }
  BorlandIDEServices = IPtr<IInterface>(static_cast<IOTAModuleServices*>(services_.get()));
  // The callback holds this, so the destructor must take it back before the object goes.
  SetWizardRegistrar([this](const IPtr<IOTAWizard>& wizard) { wizards_.push_back(wizard); });
}

// Wizard references held outside must be gone by now, because their release would call into
// unloaded code. Libraries are closed in reverse order of loading.
TIdeHost::~TIdeHost() {
  SetWizardRegistrar(nullptr);
  wizards_.clear();
  BorlandIDEServices.reset();
  services_.reset();
  for (auto it = libraries_.rbegin(); it != libraries_.rend(); ++it) dlclose(*it);
}

void TIdeHost::LoadPackage(const std::string& fileName) {
  // RTLD_NOW makes unresolved functions fail here with a message, not later in the middle of a
  // wizard.
  void* library = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr)
    throw Exception("Cannot load the expert library: " + std::string(dlerror()));
  // Recorded before Register is looked up, so the destructor closes the library even when the
  // lookup fails.
  libraries_.push_back(library);
  auto* registerProc = reinterpret_cast<void (*)()>(dlsym(library, "Register"));
  if (registerProc == nullptr)
    throw Exception("The library " + fileName + " exports no Register procedure");
  registerProc();
}

IPtr<IOTARepositoryWizard> TIdeHost::FindGalleryWizard(const std::string& page,
                                                       const std::string& name) const {
  for (const IPtr<IOTAWizard>& wizard : wizards_) {
    IPtr<IOTARepositoryWizard> gallery;
    if (Supports(wizard, gallery) && gallery->GetPage() == page && gallery->GetName() == name)
      return gallery;
  }
  return nullptr;
}

std::string FindExpertLibrary() {
  // A set but empty variable counts as unset. A value is returned without checking that the file
  // exists.
  if (const char* setting = std::getenv("NWSETTINGS_EXPERT"); setting && *setting) return setting;
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  const fs::path folder = error ? fs::current_path() : program.parent_path();
  const fs::path candidates[] = {folder / "libNwSettingsExpert.so",
                                 folder / ".." / "lib" / "libNwSettingsExpert.so",
                                 folder / ".." / NW_INSTALL_LIBDIR / "libNwSettingsExpert.so"};
  for (const fs::path& candidate : candidates)
    if (fs::exists(candidate, error)) return candidate.lexically_normal().string();
  // With no candidate present, the ../lib path is returned, so loading fails with a message about
  // that place. For /opt/nw/bin/nwsettings it is /opt/nw/lib/libNwSettingsExpert.so.
  return candidates[1].lexically_normal().string();
}

}  // namespace nw::host

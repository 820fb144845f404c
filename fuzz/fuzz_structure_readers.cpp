// Structure readers: no INI file or XML text may crash a reader or the writers of the
// structure it builds. The first byte picks the source (INI file or typed XML), the rest
// is its content. Every build ends at the level where it started, and a second build of
// the same source gives the same number of group types.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "NwSettingsCodeWriter.h"
#include "NwSettingsCppWriter.h"
#include "NwSettingsStructureGenerators.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// A scratch INI file of this process, removed at exit.
const std::string& ScratchFile() {
  static const std::string file = [] {
    std::string name = "/tmp/fuzz_structure_readers-" + std::to_string(getpid()) + ".ini";
    atexit([] { unlink(ScratchFile().c_str()); });
    return name;
  }();
  return file;
}

// Builds twice and runs both writers; refusals by exception are fine, crashes are not.
void Exercise(nw::TStructureGenerator& reader) {
  try {
    reader.BuildStructure();
  } catch (const nw::Exception&) {
    return;  // nested too deep
  }
  const int types = reader.GroupTypeCount();
  reader.BuildStructure();
  Check(reader.GroupTypeCount() == types);
  try {
    nw::TSettingsCodeWriter pascal;
    pascal.SetGenerator(&reader);
    pascal.SetFileName("Unit1.pas");
    pascal.Generate();
  } catch (const nw::ESettingsCodeWriter&) {
  }
  try {
    nw::TSettingsCppWriter cpp;
    cpp.SetGenerator(&reader);
    cpp.SetFileName("Settings.h");
    cpp.Generate();
  } catch (const nw::ESettingsCodeWriter&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string content(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    std::ofstream(ScratchFile(), std::ios::binary | std::ios::trunc) << content;
    nw::TIniStructureGenerator reader(ScratchFile());
    Exercise(reader);
  } else {
    std::unique_ptr<nw::TXMLStructureGenerator> reader;
    try {
      reader = std::make_unique<nw::TXMLStructureGenerator>(content, false);
    } catch (const nw::Exception&) {
      return 0;  // no XML
    }
    Exercise(*reader);
  }
  return 0;
}

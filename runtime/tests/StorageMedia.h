// Test helper: the three storages on fresh media of their own, so that one test body runs
// against the INI file, the XML file and the registry storage alike.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TempRegistry.h"
#include "TestFiles.h"
#include "nw/NwSettingsIni.h"
#include "nw/NwSettingsMyXML.h"
#include "nw/NwSettingsReg.h"

namespace nw::test {

enum class TMediumKind { mkIni, mkXml, mkRegistry };

inline const char* MediumName(TMediumKind kind) {
  switch (kind) {
    case TMediumKind::mkIni: return "Ini";
    case TMediumKind::mkXml: return "Xml";
    default: return "Registry";
  }
}

// gtest parameter names: Ini, Xml, Registry.
inline std::string MediumParamName(const ::testing::TestParamInfo<TMediumKind>& info) {
  return MediumName(info.param);
}

// A medium of one kind for the lifetime of the object: a scratch folder for the files and a
// registry of the test's own. Open() gives a new storage object on the same medium each
// time, as a second process or a restart would see it.
class TStorageMedium {
 public:
  explicit TStorageMedium(TMediumKind kind) : kind_(kind) {}

  TMediumKind Kind() const { return kind_; }
  // The file the storage keeps (empty for the registry).
  std::string FileName() const {
    switch (kind_) {
      case TMediumKind::mkIni: return folder_.File("app.ini");
      case TMediumKind::mkXml: return folder_.File("app.xml");
      default: return {};
    }
  }
  IPtr<ISettingsStorage> Open() const { return OpenAt(kind_, FileName()); }

  // A storage of `kind` on `fileName` (ignored for the registry, which is the one the
  // process's registry redirection names).
  static IPtr<ISettingsStorage> OpenAt(TMediumKind kind, const std::string& fileName) {
    switch (kind) {
      case TMediumKind::mkIni:
        return IPtr<ISettingsStorage>(new TIniSettingsStorage(fileName));
      case TMediumKind::mkXml:
        return IPtr<ISettingsStorage>(new TXMLSettingsStorage(NewXMLDocument(), fileName));
      default:
        return IPtr<ISettingsStorage>(
            new TRegSettingsStorage(HKEY_CURRENT_USER, "\\Software\\NwMediumTest\\"));
    }
  }

 private:
  TMediumKind kind_;
  nw::testing::TTempDir folder_;
  TTempRegistry registry_;
};

}  // namespace nw::test

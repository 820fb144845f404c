// Test helper: the three storages (INI file, XML file, registry store), each able to make
// fresh storage objects on one medium in a folder, so that one test body runs against all
// of them (a parameterised test over kKinds) and a child process can open the same medium
// by the kind's name.
#pragma once

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "nw/NwSettingsIni.h"
#include "nw/NwSettingsMyXML.h"
#include "nw/NwSettingsReg.h"

namespace nw::test {

// One storage kind: makes fresh storages on one medium in a folder.
struct TStorageKind {
  const char* Name;
  std::function<IPtr<TSettingsStorage>(const std::string& folder)> Make;
  // The medium's file in the folder; empty for the registry.
  std::string (*FileIn)(const std::string& folder);
};

inline const TStorageKind kKinds[] = {
    {"Ini",
     [](const std::string& folder) -> IPtr<TSettingsStorage> {
       return new TIniSettingsStorage(folder + "/app.ini");
     },
     [](const std::string& folder) { return folder + "/app.ini"; }},
    {"Xml",
     [](const std::string& folder) -> IPtr<TSettingsStorage> {
       return new TXMLSettingsStorage(NewXMLDocument(), folder + "/app.xml");
     },
     [](const std::string& folder) { return folder + "/app.xml"; }},
    {"Registry",
     [](const std::string&) -> IPtr<TSettingsStorage> {
       return new TRegSettingsStorage(HKEY_CURRENT_USER, "\\Software\\Contract");
     },
     [](const std::string&) { return std::string(); }},
};

inline void PrintTo(const TStorageKind& kind, std::ostream* out) { *out << kind.Name; }

// gtest parameter names: Ini, Xml, Registry.
inline std::string KindParamName(const ::testing::TestParamInfo<TStorageKind>& info) {
  return info.param.Name;
}

inline const TStorageKind& KindNamed(const std::string& name) {
  for (const TStorageKind& kind : kKinds)
    if (name == kind.Name) return kind;
  throw std::runtime_error("no storage kind " + name);
}

}  // namespace nw::test

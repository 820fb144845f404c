// Uses the headers that the build function made with its options: the types asked for,
// the list setting and the namespaces must hold at compile time, the fixed file and the
// cascade's lock (which run.cmake writes) at run time. Prints "typed ok" on success.
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "CascadeSettings.h"
#include "IniSettings.h"
#include "StorePath.h"
#include "XmlSettings.h"

static_assert(std::is_same_v<decltype(AppIni::TSettings::Maximized), bool>);
static_assert(std::is_same_v<decltype(AppIni::TSettings::File), std::vector<std::string>>);
static_assert(std::is_same_v<decltype(AppIni::TWindowSettings::Left), std::uint16_t>);
static_assert(std::is_same_v<decltype(AppIni::TSettings::Ratio), double>);
static_assert(std::is_same_v<decltype(AppXml::TWindowSettings::Left), std::int32_t>);
static_assert(std::is_same_v<decltype(AppXml::TWindowSettings::Maximized), bool>);
static_assert(std::is_same_v<decltype(AppXml::TSettings::Theme), std::string>);

int main() {
  AppIni::InitializeSettings();
  AppXml::InitializeSettings();
  const auto& ini = *AppIni::Settings;
  const auto& xml = *AppXml::Settings;
  const bool values = !ini.Maximized && ini.File == std::vector<std::string>{"a.txt", "b.txt"} &&
                      ini.Window.Left == 10 && xml.Window.Left == 10 && xml.Window.Maximized &&
                      xml.Theme == "dark";
  const bool store = AppIni::StoragePath == STORE;
  AppCascade::InitializeSettings();
  const auto& locked = AppCascade::Settings->Window;
  const bool cascade = AppCascade::Cascade && locked.Left == 33 && locked.IsLocked("Left");
  std::printf("cascade: Left %d, locked %d\n", locked.Left, locked.IsLocked("Left"));
  AppCascade::FinalizeSettings();
  std::printf("file: %s\n", AppIni::StoragePath.c_str());
  AppIni::FinalizeSettings();
  AppXml::FinalizeSettings();
  const bool ok = values && store && cascade;
  std::printf(ok ? "typed ok\n" : "typed FAILED\n");
  return ok ? 0 : 1;
}

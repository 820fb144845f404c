// A hand-written settings tree that publishes one property of every supported kind, saved
// through a small storage that prints each setting as "path: name = value".
#include <cstdio>
#include <string>

#include "nw/NwSettings.h"

using namespace nw;

enum class TDock : uint8_t { dkNone, dkLeft, dkRight, dkBottom };
NW_ENUM(TDock, dkNone, dkLeft, dkRight, dkBottom)

// Placement of the main window: the ordinal kinds.
class TWindowSettings : public TSettingsGroup {
  NW_SETTINGS_GROUP(TWindowSettings, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;

  int8_t Zoom = -2;
  uint8_t Opacity = 230;
  int16_t Left = -8;
  uint16_t Width = 1280;
  int32_t Top = 40;
  uint32_t Background = 0xFF203040;
  bool Maximized = false;
  TDock Dock = TDock::dkLeft;
  TSet<TDock> AllowedDocks{TDock::dkLeft, TDock::dkRight};

  static void Publish(TPublisher<TWindowSettings>& p) {
    p.Field("Zoom", &TWindowSettings::Zoom).Field("Opacity", &TWindowSettings::Opacity);
    p.Field("Left", &TWindowSettings::Left).Field("Width", &TWindowSettings::Width);
    p.Field("Top", &TWindowSettings::Top).Field("Background", &TWindowSettings::Background);
    p.Field("Maximized", &TWindowSettings::Maximized).Field("Dock", &TWindowSettings::Dock);
    p.Field("AllowedDocks", &TWindowSettings::AllowedDocks);
  }
};

// The top group: characters, floats, strings and Int64, one of them behind a getter and
// a setter. It creates its sub-group and, as the one owner of the tree, frees it.
class TAppSettings : public TSettingsGroup {
  NW_SETTINGS_GROUP(TAppSettings, TSettingsGroup)
  TAppSettings()
      : TSettingsGroup("Settings", nullptr), window_(new TWindowSettings("Window", this)) {}
  ~TAppSettings() override { ClearSubGroups(); }

  TWindowSettings& Window() const { return *window_; }
  const std::string& GetCaption() const { return caption_; }
  void SetCaption(const std::string& AValue) { caption_ = AValue.empty() ? "Untitled" : AValue; }

  char Drive = 'D';
  char16_t Bullet = u'\u2022';
  float Scale = 1.25f;
  double Ratio = 0.1;
  long double Gamma = 2.2L;
  TShortString<8> Code = "NW-0001";
  std::u16string Greeting = u"Gr\u00FC\u00DF dich";
  int64_t CacheBytes = int64_t{5} << 32;

  static void Publish(TPublisher<TAppSettings>& p) {
    p.Field("Drive", &TAppSettings::Drive).Field("Bullet", &TAppSettings::Bullet);
    p.Field("Scale", &TAppSettings::Scale).Field("Ratio", &TAppSettings::Ratio);
    p.Field("Gamma", &TAppSettings::Gamma).Field("Code", &TAppSettings::Code);
    p.Property("Caption", &TAppSettings::GetCaption, &TAppSettings::SetCaption);
    p.Field("Greeting", &TAppSettings::Greeting).Field("CacheBytes", &TAppSettings::CacheBytes);
  }

 private:
  TWindowSettings* window_;
  std::string caption_ = "Example";
};

// Prints what it is asked to write, each line prefixed with the group's path.
class TPrintStorage : public TSettingsStorage {
  NW_CLASS(TPrintStorage, TSettingsStorage)
  void Save(TSettingsGroup* AGroup) override {
    path_ = AGroup->GetGroupPath();
    TSettingsStorage::Save(AGroup);
  }
  void WriteInt(const std::string& AName, int32_t AValue) override {
    Print(AName, std::to_string(AValue));
  }
  void WriteString(const std::string& AName, const std::string& AValue) override {
    Print(AName, "'" + AValue + "'");
  }
  void WriteWideString(const std::string& AName, const std::u16string& AValue) override {
    Print(AName, "'" + Utf16ToUtf8(AValue) + "' (wide)");
  }
  void WriteFloat(const std::string& AName, double AValue) override {
    Print(AName, FloatToStr(AValue));
  }
  void WriteInt64(const std::string& AName, int64_t AValue) override {
    Print(AName, IntToStr(AValue) + " (Int64)");
  }

 private:
  void Print(const std::string& name, const std::string& value) {
    std::printf("%s: %s = %s\n", path_.c_str(), name.c_str(), value.c_str());
  }
  std::string path_;
};

int main() {
  TAppSettings settings;
  IPtr<TPrintStorage> storage(new TPrintStorage);
  storage->SaveAll(&settings);
  std::printf("-- enumerations and sets by name\n");
  storage->SetUseEnumNames(true);
  storage->Save(&settings.Window());
  return 0;
}

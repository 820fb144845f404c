// The five interfaces of a settings storage: whole groups and trees (ISettingsStorage),
// and the typed reads, writes, deletes and name queries of one setting of the group the
// storage is positioned on.
#pragma once

#include <cstdint>
#include <string>

#include "nw/platform/Classes.h"
#include "nw/platform/System.h"

namespace nw {

class TSettingsGroup;

// Loads, saves and deletes whole groups and trees. A group argument may be null.
class NW_API ISettingsStorage : public virtual IInterface {
 public:
  static constexpr TGUID IID = TGUID::FromString("{63B0EFFF-B322-40B7-B0E2-8CF092E1486F}");
  virtual void Load(TSettingsGroup* AGroup) = 0;
  virtual void Save(TSettingsGroup* AGroup) = 0;
  virtual void LoadAll(TSettingsGroup* AGroup) = 0;
  virtual void SaveAll(TSettingsGroup* AGroup) = 0;
  virtual void DeleteAll(TSettingsGroup* AGroup) = 0;

 protected:
  ~ISettingsStorage() override = default;
};

// Typed reads of one setting of the group the storage is positioned on.
class NW_API ISettingsStorageRead : public virtual IInterface {
 public:
  static constexpr TGUID IID = TGUID::FromString("{68E29FC6-4DEB-4A17-9D63-4039F389B6D6}");
  virtual int32_t ReadInt(const std::string& AName) = 0;
  virtual std::string ReadString(const std::string& AName) = 0;
  virtual std::u16string ReadWideString(const std::string& AName) = 0;
  virtual double ReadFloat(const std::string& AName) = 0;
  virtual int64_t ReadInt64(const std::string& AName) = 0;
  // The same reads for callers who read by hand: AFallback when the medium holds no such
  // value, or holds text that is no value of the type (such a value is reported as a load
  // problem, see TSettingsStorage::GetLoadProblems). Floats accept "." and "," alike.
  virtual int32_t ReadInt(const std::string& AName, int32_t AFallback) = 0;
  virtual std::string ReadString(const std::string& AName, const std::string& AFallback) = 0;
  virtual std::u16string ReadWideString(const std::string& AName,
                                        const std::u16string& AFallback) = 0;
  virtual double ReadFloat(const std::string& AName, double AFallback) = 0;
  virtual int64_t ReadInt64(const std::string& AName, int64_t AFallback) = 0;

 protected:
  ~ISettingsStorageRead() override = default;
};

// Typed writes of one setting of the group the storage is positioned on.
class NW_API ISettingsStorageWrite : public virtual IInterface {
 public:
  static constexpr TGUID IID = TGUID::FromString("{00501459-987E-4696-AB97-A5A32DF2AF98}");
  virtual void WriteInt(const std::string& AName, int32_t AValue) = 0;
  virtual void WriteString(const std::string& AName, const std::string& AValue) = 0;
  virtual void WriteWideString(const std::string& AName, const std::u16string& AValue) = 0;
  virtual void WriteFloat(const std::string& AName, double AValue) = 0;
  virtual void WriteInt64(const std::string& AName, int64_t AValue) = 0;

 protected:
  ~ISettingsStorageWrite() override = default;
};

// Deletes one setting of the group the storage is positioned on.
class NW_API ISettingsStorageDelete : public virtual IInterface {
 public:
  static constexpr TGUID IID = TGUID::FromString("{6E4023B8-5415-438F-9CA4-08E32A33029D}");
  virtual void DeleteSetting(const std::string& AName) = 0;

 protected:
  ~ISettingsStorageDelete() override = default;
};

// Lists the setting names and sub-group names stored for the group the storage is
// positioned on. The caller owns the list; the storage fills it.
class NW_API ISettingsStorageQuery : public virtual IInterface {
 public:
  static constexpr TGUID IID = TGUID::FromString("{F953A984-1C22-431A-A216-AF2BD3D762AA}");
  virtual void GetSettingNames(TStrings& AList) = 0;
  virtual void GetGroupNames(TStrings& AList) = 0;

 protected:
  ~ISettingsStorageQuery() override = default;
};

}  // namespace nw

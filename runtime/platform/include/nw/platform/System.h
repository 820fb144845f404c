// Root of the object model: the root class with a small metaclass (class name, parent class,
// exact identity), GUIDs, reference-counted interfaces and a smart pointer for them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "nw/platform/Export.h"

namespace nw {

// Metaclass of one class: its name and its parent's metaclass (none for TObject).
// One static instance per class; its address is the class identity.
struct TClassInfo {
  const char* Name;
  const TClassInfo* Parent;
};
using TClass = const TClassInfo*;

// Root object class. Every class of the system derives from it and declares itself with
// NW_CLASS(Self, Base) so that ClassName(), ClassType() and InheritsFrom() know it.
class NW_API TObject {
 public:
  virtual ~TObject() = default;

  static TClass ClassInfo() noexcept;
  virtual TClass ClassType() const noexcept { return ClassInfo(); }
  std::string ClassName() const { return ClassType()->Name; }
  // True when this object's class is `ancestor` or derives from it.
  bool InheritsFrom(TClass ancestor) const noexcept {
    return ClassInheritsFrom(ClassType(), ancestor);
  }
  static bool ClassInheritsFrom(TClass cls, TClass ancestor) noexcept;
};

// Declares the metaclass of a class. Place it first in the class body; what follows it is
// public until the next access specifier.
#define NW_CLASS(Self, Base)                                      \
 public:                                                          \
  static ::nw::TClass ClassInfo() noexcept {                      \
    static const ::nw::TClassInfo info{#Self, Base::ClassInfo()}; \
    return &info;                                                 \
  }                                                               \
  ::nw::TClass ClassType() const noexcept override { return Self::ClassInfo(); }

// Declares the metaclass of a class that a shared library exports; one source of that
// library defines it with NW_CLASS_INFO(Self, Base). The class information then exists
// once, in the library: from an inline function a Windows DLL and each program using it
// would make their own, and a class would not know objects made on the other side.
#define NW_EXPORTED_CLASS(Self)             \
 public:                                    \
  static ::nw::TClass ClassInfo() noexcept; \
  ::nw::TClass ClassType() const noexcept override { return Self::ClassInfo(); }

// Defines the class information NW_EXPORTED_CLASS declares, in the class's namespace.
#define NW_CLASS_INFO(Self, Base)                                 \
  ::nw::TClass Self::ClassInfo() noexcept {                       \
    static const ::nw::TClassInfo info{#Self, Base::ClassInfo()}; \
    return &info;                                                 \
  }

// Interface identifier, written as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
// FromString is constexpr: a malformed text in a constant is a compile-time error.
struct NW_API TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};

  static constexpr TGUID FromString(std::string_view text);
  std::string ToString() const;
  friend constexpr bool operator==(const TGUID&, const TGUID&) = default;
};

namespace detail {
constexpr unsigned HexDigit(char c) {
  if (c >= '0' && c <= '9') return unsigned(c - '0');
  if (c >= 'A' && c <= 'F') return unsigned(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return unsigned(c - 'a' + 10);
  throw "invalid hexadecimal digit in GUID";
}
constexpr uint64_t HexField(std::string_view text, size_t pos, size_t count) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) value = value * 16 + HexDigit(text[pos + i]);
  return value;
}
}  // namespace detail

constexpr TGUID TGUID::FromString(std::string_view t) {
  if (t.size() != 38 || t[0] != '{' || t[9] != '-' || t[14] != '-' || t[19] != '-' ||
      t[24] != '-' || t[37] != '}')
    throw "GUID text must look like {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  TGUID g;
  g.D1 = uint32_t(detail::HexField(t, 1, 8));
  g.D2 = uint16_t(detail::HexField(t, 10, 4));
  g.D3 = uint16_t(detail::HexField(t, 15, 4));
  g.D4[0] = uint8_t(detail::HexField(t, 20, 2));
  g.D4[1] = uint8_t(detail::HexField(t, 22, 2));
  for (size_t i = 0; i < 6; ++i) g.D4[2 + i] = uint8_t(detail::HexField(t, 25 + 2 * i, 2));
  return g;
}

// Base of every interface: query by GUID, add a reference, release one.
// Interfaces derive from it virtually, so an object implementing several interfaces has
// one reference count. Objects are never deleted through an interface pointer.
class NW_API IInterface {
 public:
  static constexpr TGUID IID = TGUID::FromString("{00000000-0000-0000-C000-000000000046}");
  // On success stores a referenced pointer to the interface in *obj and returns true;
  // otherwise stores null and returns false.
  virtual bool QueryInterface(const TGUID& iid, void** obj) = 0;
  virtual int32_t _AddRef() = 0;
  virtual int32_t _Release() = 0;

 protected:
  virtual ~IInterface() = default;
};

namespace detail {
template <class... Interfaces, class Self>
void* FindInterface(Self* self, const TGUID& iid) {
  void* found = nullptr;
  ((found == nullptr && iid == Interfaces::IID ? (found = static_cast<Interfaces*>(self), 0) : 0),
   ...);
  return found;
}
}  // namespace detail

// Reference-counted object base. The count starts at 0; the object deletes itself when the
// last reference is released, so hold such objects only through IPtr (or interface refs).
class NW_API TInterfacedObject : public TObject, public virtual IInterface {
  NW_EXPORTED_CLASS(TInterfacedObject)
  bool QueryInterface(const TGUID& iid, void** obj) override;
  int32_t _AddRef() override;
  int32_t _Release() override;
  int32_t RefCount() const noexcept { return refCount_.load(std::memory_order_relaxed); }

 protected:
  // Returns the (unreferenced) pointer to the interface `iid`, or null. Classes extend it
  // with NW_INTERFACES.
  virtual void* GetInterface(const TGUID& iid);

 private:
  std::atomic<int32_t> refCount_{0};
};

// Adds interfaces to what a TInterfacedObject descendant answers:
//   NW_INTERFACES(TSettingsStorage, ISettingsStorageRead, ISettingsStorageWrite)
#define NW_INTERFACES(Base, ...)                                                 \
 protected:                                                                      \
  void* GetInterface(const ::nw::TGUID& iid) override {                          \
    if (void* p = ::nw::detail::FindInterface<__VA_ARGS__>(this, iid)) return p; \
    return Base::GetInterface(iid);                                              \
  }                                                                              \
                                                                                 \
 public:

// Owning reference to a reference-counted object or interface: adds a reference on copy,
// releases it on destruction. Constructing from a raw pointer adds a reference.
template <class T>
class IPtr {
 public:
  IPtr() noexcept = default;
  IPtr(std::nullptr_t) noexcept {}
  IPtr(T* p) noexcept : p_(p) { AddRef(); }
  IPtr(const IPtr& other) noexcept : p_(other.p_) { AddRef(); }
  IPtr(IPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  IPtr(const IPtr<U>& other) noexcept : p_(other.get()) {
    AddRef();
  }
  ~IPtr() { Release(); }

  IPtr& operator=(IPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }

  // Takes over a pointer that already carries a reference (e.g. from QueryInterface).
  static IPtr Adopt(T* p) noexcept {
    IPtr result;
    result.p_ = p;
    return result;
  }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  void reset() noexcept { IPtr().swap(*this); }
  void swap(IPtr& other) noexcept { std::swap(p_, other.p_); }

  friend bool operator==(const IPtr& a, const IPtr& b) noexcept { return a.p_ == b.p_; }
  friend bool operator==(const IPtr& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

 private:
  void AddRef() noexcept {
    if (p_) p_->_AddRef();
  }
  void Release() noexcept {
    if (p_) std::exchange(p_, nullptr)->_Release();
  }
  T* p_ = nullptr;
};

}  // namespace nw

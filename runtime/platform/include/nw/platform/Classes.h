// TStringList: the platform's list of 8-bit strings, each with an optional object.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "nw/platform/SysUtils.h"

namespace nw {

enum class TDuplicates { dupIgnore, dupAccept, dupError };

// Ordered list of strings, optionally sorted. Comparison ignores ASCII letter case. The
// list never owns the objects attached to its items.
class NW_API TStringList : public TObject {
  NW_EXPORTED_CLASS(TStringList)
  TStringList() = default;

  // Appends (or, when sorted, inserts in order) and returns the item's index. In a sorted
  // list with dupIgnore an equal string is not added again and its index is returned;
  // with dupError it raises EListError.
  int Add(std::string_view text);
  int AddObject(std::string_view text, TObject* object);
  void Delete(int index);
  void Clear() noexcept { items_.clear(); }
  int Count() const noexcept { return static_cast<int>(items_.size()); }

  const std::string& Strings(int index) const;
  const std::string& operator[](int index) const { return Strings(index); }
  void SetString(int index, std::string_view text);
  TObject* Objects(int index) const;

  // Index of the first item equal to `text`, or -1. Binary search when sorted.
  int IndexOf(std::string_view text) const;

  void SetSorted(bool sorted);
  void SetDuplicates(TDuplicates d) noexcept { duplicates_ = d; }

  // All items, each followed by a line break ("\n").
  std::string Text() const;
  std::vector<std::string> ToVector() const;

 private:
  struct Item {
    std::string text;
    TObject* object = nullptr;
  };
  // Sorted lists only: the first index whose item is not less than `text`.
  int LowerBound(std::string_view text) const noexcept;
  void CheckIndex(int index) const;
  void Sort();

  std::vector<Item> items_;
  bool sorted_ = false;
  TDuplicates duplicates_ = TDuplicates::dupIgnore;
};

using TStrings = TStringList;

// Raises EListError "List index out of bounds (<index>)".
[[noreturn]] NW_API void RaiseListIndexError(int index);

}  // namespace nw

// Uses the installed headers and library; prints "consumer ok" on success.
#include <nw/Contnrs.h>
#include <nw/NwEvents.h>

#include <iostream>

// Built as C++23 too: the library's C++20 requirement must not pull a later standard back.
#ifdef NW_EXPECT_CXX23
static_assert(__cplusplus > 202002L, "the consumer was to be built as C++23");
#endif

int main() {
  nw::TObjectList list;
  list.Add(new nw::TObject);
  const bool ok = list.Count() == 1 && nw::DupeString("ab", 2) == "abab";
  list.Clear();
  std::cout << (ok ? "consumer ok" : "consumer FAILED") << "\n";
  return ok ? 0 : 1;
}

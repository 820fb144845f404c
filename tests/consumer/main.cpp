// Uses the installed headers and library; prints "consumer ok" on success.
#include <nw/Contnrs.h>
#include <nw/NwEvents.h>

#include <iostream>

int main() {
  nw::TObjectList list;
  list.Add(new nw::TObject);
  const bool ok = list.Count() == 1 && nw::DupeString("ab", 2) == "abab";
  list.Clear();
  std::cout << (ok ? "consumer ok" : "consumer FAILED") << "\n";
  return ok ? 0 : 1;
}

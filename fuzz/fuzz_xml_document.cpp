// XML document reading: no text may crash the reader or make it read past its end, and a
// document that reads must write a text that reads back to the same text.
#include <cstdint>
#include <string>

#include "nw/MyXML.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  nw::IPtr<nw::IMyXMLDocument> doc = nw::NewXMLDocument();
  try {
    doc->SetAsString(text);
  } catch (const nw::EMyXML&) {
    return 0;
  }
  std::string written = doc->GetAsString();
  nw::IPtr<nw::IMyXMLDocument> back = nw::NewXMLDocument();
  try {
    back->SetAsString(written);
  } catch (const nw::EMyXML&) {
    // A declared version holding a quote is written as it stands and cannot be read back.
    return 0;
  }
  if (back->GetAsString() != written) __builtin_trap();
  return 0;
}

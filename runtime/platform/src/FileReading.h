// The reading loop that both systems' ReadFileContents share: a file's bytes into one
// string that never grows past the read limit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "nw/platform/FileUtils.h"

namespace nw::detail {

// Makes `contents`, whose first `done` bytes are read, `size` bytes long with room for no
// more: a resize may reserve up to twice the size asked for.
inline void GrowTo(std::string& contents, size_t done, size_t size) {
  std::string bigger;
  bigger.reserve(size);
  bigger.append(contents, 0, done);
  bigger.resize(size);
  contents.swap(bigger);
}

// Reads everything that `read(buffer, size)` gives (the number of bytes read, 0 at the end;
// it raises on errors) into `contents`. `expected` is the size the system reports (0 for
// devices and pipes): a file of that size is read into exactly that size. Whatever comes
// beyond it grows the string by doubling, never past ReadLimit(); a file that holds more
// raises EReadLimit naming `fileName`, without reading on.
template <class Read>
void ReadWithinLimit(std::string& contents, uint64_t expected, std::string_view fileName,
                     Read read) {
  const uint64_t limit = ReadLimit();
  if (expected > limit) throw EReadLimit(fileName, limit);
  constexpr size_t kFirstGrowth = 64 * 1024;
  GrowTo(contents, 0, size_t(expected));
  size_t done = 0;
  for (;;) {
    if (done == contents.size()) {
      if (done >= limit) {
        // Full at the limit: one more byte tells whether the source ends here.
        char probe;
        if (read(&probe, 1) == 0) break;
        throw EReadLimit(fileName, limit);
      }
      GrowTo(contents, done, size_t(std::min<uint64_t>(limit, std::max(kFirstGrowth, done * 2))));
    }
    const size_t n = read(contents.data() + done, contents.size() - done);
    if (n == 0) break;
    done += n;
  }
  contents.resize(done);
}

}  // namespace nw::detail

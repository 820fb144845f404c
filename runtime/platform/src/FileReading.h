// The reading loop of ReadFileContents: a file's bytes, read through any file system, into
// one string that never grows past the read limit.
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
  constexpr size_t kChunk = 64 * 1024;
  GrowTo(contents, 0, size_t(expected));
  size_t done = 0;
  while (done < contents.size()) {
    const size_t n = read(contents.data() + done, contents.size() - done);
    if (n == 0) {
      contents.resize(done);
      return;
    }
    done += n;
  }
  // The size the system reported is read. Whether more follows (a device, a pipe, a file
  // that grew meanwhile) is asked with a chunk of its own, so that a file of the size it
  // said costs no bigger string.
  char chunk[kChunk];
  for (;;) {
    const size_t n = read(chunk, std::min<uint64_t>(kChunk, limit - done + 1));
    if (n == 0) break;
    if (done + n > limit) throw EReadLimit(fileName, limit);
    if (contents.size() < done + n)
      GrowTo(contents, done,
             size_t(std::min<uint64_t>(limit, std::max<uint64_t>(kChunk, 2 * (done + n)))));
    std::copy_n(chunk, n, contents.data() + done);
    done += n;
    // Read on straight into the string while it has room.
    while (done < contents.size()) {
      const size_t more = read(contents.data() + done, contents.size() - done);
      if (more == 0) {
        contents.resize(done);
        return;
      }
      done += more;
    }
  }
  contents.resize(done);
}

}  // namespace nw::detail

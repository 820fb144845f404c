// What an event loop waits on to learn that a watched file or registry key has changed.
#pragma once

namespace nw {

// A file descriptor that becomes readable (POSIX), or a handle that becomes signalled
// (Windows).
#ifdef _WIN32
using TWaitHandle = void*;
#else
using TWaitHandle = int;
#endif

}  // namespace nw

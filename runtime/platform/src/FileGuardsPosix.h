// Two checks that keep other local users from steering or stopping a save on POSIX
// systems: links that another user planted in a shared folder, and locks held by
// processes that may not write the file.
#pragma once

#include <string>

namespace nw::detail {

// Walks `fileName` component by component as the system resolves it, through every
// symbolic link on the way (in its folders and at its end, link after link), and raises
// ESharedFolderLink "Cannot write '<fileName>': ..." naming the link when one of them
// lies in a sticky folder that every user may write and belongs neither to that folder's
// owner nor to this process's user. Stops quietly where the walk cannot go on (a name
// that does not exist, a file with more names after it, a link into /proc, a loop, an
// error): the save itself reports what is wrong there.
void RefuseLinksPlantedInSharedFolders(const std::string& fileName);

// Whether the lock on the open file or folder `fd`, which another process holds, is held
// only by processes that may not write `written` (by its mode bits and the holders'
// credentials), or by no process that still exists: a save holds the lock in the process
// that took it, and every writer opens the file for writing to lock it, so such a lock
// orders no save. False when the holders cannot be told (systems without /proc/locks, a
// holder whose credentials cannot be read).
bool LockHeldOnlyByNonWriters(int fd, const std::string& written);

}  // namespace nw::detail

// Internals of the POSIX platform layer that its tests reach directly.
#pragma once

#include <string>

namespace pagelet::platform::posix {

// The DOS error code for an errno value. ENOENT gives 2 here; the layer itself
// turns it into 3 where a directory on the way is missing.
int dosErrorFromErrno(int errorNumber);

// The exclusive rename for file systems without renameat2's RENAME_NOREPLACE:
// a hard link, then the old name removed. Native paths; returns a DOS code.
int renameByLink(const std::string& from, const std::string& to);

}  // namespace pagelet::platform::posix

// What the files of the POSIX platform layer share, and the internals its
// tests reach directly. Paths here are native unless a name says "text".
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/last_error.h"
#include "support/text.h"

namespace pagelet::platform::posix {

// --- errors.cpp ---------------------------------------------------------------

// The DOS error code for an errno value. ENOENT gives 2 here; the layer itself
// turns it into 3 where a directory on the way is missing.
int dosErrorFromErrno(int errorNumber);

// ENOENT means "file not found" where the directory exists and "path not
// found" where a directory on the way is missing; the rest is the table.
int codeForFailure(int errorNumber, const std::string& nativePath);

// A text that ends in a separator names no file: "file not found" when the
// directory is there (so the user reads the plain words), else "path not found".
int codeForDirectoryText(const std::string& nativePath);

// --- paths.cpp ----------------------------------------------------------------

// The directory, a '/' unless it ends in one, and the name.
std::string joinNative(const std::string& directory, std::string_view name);

// What the resolution of a path saw of its last component, at that moment:
// the call that resolved the path may take it for a look of its own, no later
// call may. Nothing here comes from a listing read before the resolution.
struct LastLook {
  // The resolution's lstat found the component, and it is no link: `info` is
  // what a stat would say.
  bool found = false;
  struct stat info {};
  // The component is in its directory in no case, by the resolution's lstat
  // and a listing of the directory read right after it: a stat would say so.
  bool absent = false;
  // The component's directory is there (the run holds a listing of it, and
  // removes no directory): ENOENT for the component is "file not found", not
  // "path not found". It says nothing of the component itself.
  bool directoryThere = false;
};

struct NativePath {
  int error = 0;  // set when the text cannot name anything here (an unmapped drive)
  std::string path;
  bool endsInSeparator = false;  // the text names a directory, not a file
  // The directory of the last component as resolved, and that component as
  // the text gives it (empty for a bare root).
  std::string parent;
  std::string lastName;
  LastLook last;
};

// Turns a path text into the native path of what it names. Components that
// exist in another case are taken as they are on disk; from the first
// component that exists in no case on, the text is kept as composed, so a new
// file gets exactly the name the program gave it.
NativePath toNative(std::string_view text);

// The native path of a text that is to be opened as a file: 0, or the DOS
// code for a text that names no file (an unmapped drive, a trailing separator).
int fileTextToNative(const std::string& text, NativePath& native);

bool isDirectory(const std::string& nativePath);

// --- file_handle.cpp ----------------------------------------------------------

// DOS denies writes to a file whose read-only attribute is set, even to the
// administrator. Here a regular file with every write bit clear carries that
// attribute, so root is refused as any user is (root ignores mode bits).
bool hasReadOnlyAttribute(const struct stat& info);

// Writes the whole buffer: one write(2) where the system takes it all, so an
// O_APPEND entry lands in one piece; the rest of a short write follows.
// `written`, when given, gets the bytes that reached the file, also on failure.
int writeAll(int fd, const std::uint8_t* data, std::size_t size, std::size_t* written = nullptr);

// --- rename.cpp -----------------------------------------------------------------

// Renames native paths without replacing an existing name: renameat2's
// RENAME_NOREPLACE, or renameByLink where the file system lacks it. A DOS code.
int renameWithoutReplacing(const std::string& from, const std::string& to);

// The exclusive rename for file systems without renameat2's RENAME_NOREPLACE:
// a hard link, then the old name removed. Native paths; returns a DOS code.
int renameByLink(const std::string& from, const std::string& to);

// --- signals.cpp --------------------------------------------------------------

// SIGPIPE ignored, SIGINT noted for breakPressed.
void installSignalHandlers();

// --- clock.cpp ----------------------------------------------------------------

// Waits the whole time, a signal or not: the lock wait and the speaker's tones.
void sleepMilliseconds(unsigned milliseconds);

}  // namespace pagelet::platform::posix

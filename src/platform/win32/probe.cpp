// Asking whether a file could be created without touching the disk.
#include <windows.h>

#include <string>

#include "platform/last_error.h"
#include "platform/platform.h"
#include "platform/win32/internal.h"
#include "support/text.h"

namespace pagelet::platform {

int probeNewFile(const std::string& path) {
  if (win32::endsInSeparator(path)) {
    return fail(win32::codeForDirectoryText(path));
  }
  // The directory part as the text gives it: up to its last separator, a
  // bare drive ("C:", that drive's current directory), or the current one.
  const std::size_t cut = path.find_last_of("\\/");
  std::string directory;
  if (cut != std::string::npos) {
    directory = path.substr(0, cut + 1);
  } else if (hasDriveLetter(path)) {
    directory = path.substr(0, 2);
  } else {
    directory = ".";
  }
  const DWORD attributes = GetFileAttributesW(win32::toWide(directory).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const int code = win32::codeForPathFailure(GetLastError(), path);
    return fail(code == dosError::fileNotFound ? dosError::pathNotFound : code);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return fail(dosError::pathNotFound);
  }
  return 0;
}

}  // namespace pagelet::platform

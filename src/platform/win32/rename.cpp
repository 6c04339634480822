// Renaming that never replaces an existing name.
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/internal.h"

namespace pagelet::platform {

int renameNoReplace(const std::string& from, const std::string& to) {
  if (win32::endsInSeparator(from)) {
    return fail(win32::codeForDirectoryText(from));
  }
  if (win32::endsInSeparator(to)) {
    return fail(dosError::pathNotFound);
  }
  // No MOVEFILE_REPLACE_EXISTING: an existing target makes the call fail.
  // MOVEFILE_WRITE_THROUGH: the call returns once the move is on the disk,
  // which is what a directory sync gives on POSIX.
  if (MoveFileExW(win32::toWide(from).c_str(), win32::toWide(to).c_str(), MOVEFILE_WRITE_THROUGH) ==
      0) {
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      return fail(dosError::fileExists);
    }
    return fail(win32::codeForPathFailure(error, from));
  }
  return 0;
}

}  // namespace pagelet::platform

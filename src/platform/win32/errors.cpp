// Win32 error codes as DOS error codes. Windows keeps the DOS extended error
// numbers 0 to 88; the few codes above that which a file call can give are
// mapped to the DOS code a DOS program would have seen.
#include <windows.h>

#include "platform/last_error.h"
#include "platform/platform.h"
#include "platform/win32/internal.h"
#include "support/text.h"

namespace pagelet::platform {

namespace win32 {

namespace {

int dosCodeOfWin32(DWORD error) {
  if (error <= static_cast<DWORD>(dosError::highestCode)) {
    return static_cast<int>(error);
  }
  switch (error) {
    case ERROR_ALREADY_EXISTS:  // 183
      return dosError::fileExists;
    case ERROR_INVALID_NAME:          // 123
    case ERROR_BAD_PATHNAME:          // 161
    case ERROR_FILENAME_EXCED_RANGE:  // 206
    case ERROR_DIRECTORY:             // 267, a file where a directory belongs
      return dosError::pathNotFound;
    case ERROR_DISK_FULL:  // 112: DOS reported a full disk as a write fault
      return dosError::writeFault;
    case ERROR_NOT_ENOUGH_QUOTA:     // 1816
    case ERROR_NO_SYSTEM_RESOURCES:  // 1450
      return dosError::insufficientMemory;
    default:
      return dosError::generalFailure;
  }
}

}  // namespace

int dosErrorFromWin32(DWORD error) {
  const int code = dosCodeOfWin32(error);
  noteMappedFailure(code, error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL);
  return code;
}

int codeForPathFailure(DWORD error, std::string_view text) {
  const int code = dosErrorFromWin32(error);
  if ((code == dosError::pathNotFound || code == dosError::fileNotFound ||
       error == ERROR_NOT_READY) &&
      hasDriveLetter(text) &&
      driveMapping(text).empty()) {  // a mapped drive is a directory, not a drive
    const wchar_t root[] = {static_cast<wchar_t>(text[0]), L':', L'\\', L'\0'};
    if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) {
      return dosError::invalidDrive;
    }
  }
  return code;
}

}  // namespace win32

}  // namespace pagelet::platform

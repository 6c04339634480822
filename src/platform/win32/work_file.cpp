// The work file on Windows: held with a share mode that lets no other run
// open it while a message is written into it.
#include <windows.h>

#include <string>
#include <utility>

#include "platform/platform.h"
#include "platform/win32/internal.h"

namespace pagelet::platform {

using win32::checkFileText;
using win32::closeHandle;
using win32::handleOf;

namespace {

constexpr DWORD workAccess = GENERIC_READ | GENERIC_WRITE;
// Shared with nobody for reading or writing, so another run's open fails
// with a sharing violation while this one holds it; shared for deleting,
// so that this run can give it its message name while still holding it.
constexpr DWORD workSharing = FILE_SHARE_DELETE;
// A reparse point (a symbolic link, a junction) is opened as itself, so it
// can be seen and set aside instead of followed.
constexpr DWORD workFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;

// A name the work file may not take: a link, a file that has another name
// too, a directory or a device. Writing there would write outside the
// netmail directory, or into a file that is not ours.
bool isNoPlainFileOfItsOwn(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK || GetFileInformationByHandle(handle, &info) == 0) {
    return true;
  }
  constexpr DWORD notPlain =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  return (info.dwFileAttributes & notPlain) != 0 || info.nNumberOfLinks != 1;
}

// An open refused with "access denied": a directory, or a name being
// deleted, is set aside; a read-only file, or a directory that takes no new
// file (nothing stands at the name), stays the error it is.
int codeForRefusedWorkFile(const std::wstring& name, const std::string& path) {
  const DWORD attributes = GetFileAttributesW(name.c_str());
  const DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_SUCCESS;
  if ((attributes == INVALID_FILE_ATTRIBUTES && error != ERROR_FILE_NOT_FOUND) ||
      (attributes != INVALID_FILE_ATTRIBUTES &&
       (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)) {
    return dosError::lockViolation;
  }
  return win32::codeForPathFailure(ERROR_ACCESS_DENIED, path);
}

}  // namespace

int openWorkFile(File& file, const std::string& path) {
  closeHandle(file.handle_);
  if (const int code = checkFileText(path); code != 0) {
    return fail(code);
  }
  const std::wstring name = win32::toWide(path);
  // An existing file first, a new one only where none stands: a new file is
  // never made through a dangling link. A name that keeps changing between
  // the two is set aside.
  constexpr int attempts = 4;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    bool created = false;
    HANDLE handle = CreateFileW(name.c_str(), workAccess, workSharing, nullptr, OPEN_EXISTING,
                                workFlags, nullptr);
    DWORD error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (error == ERROR_FILE_NOT_FOUND) {
      handle = CreateFileW(name.c_str(), workAccess, workSharing, nullptr, CREATE_NEW, workFlags,
                           nullptr);
      error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
        continue;
      }
      created = true;
    }
    if (error != ERROR_SUCCESS) {
      if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        return fail(dosError::lockViolation);
      }
      if (error == ERROR_ACCESS_DENIED) {
        return fail(codeForRefusedWorkFile(name, path));
      }
      return fail(win32::codeForPathFailure(error, path));
    }
    if (!created && isNoPlainFileOfItsOwn(handle)) {
      CloseHandle(handle);
      return fail(dosError::lockViolation);  // left as it stands
    }
    // A stale file of a run that died is emptied only now that it is ours.
    if (SetEndOfFile(handle) == 0) {
      const DWORD cutError = GetLastError();
      (void)DeleteFileW(name.c_str());  // held by us, so no other run's file
      CloseHandle(handle);
      return fail(win32::dosErrorFromWin32(cutError));
    }
    file.handle_ = reinterpret_cast<std::intptr_t>(handle);
    return 0;
  }
  return fail(dosError::lockViolation);
}

int discardWorkFile(File& file, const std::string& path) {
  if (!file.isOpen()) {
    return fail(dosError::invalidHandle);
  }
  const HANDLE handle = handleOf(std::exchange(file.handle_, -1));
  // Deleted while still held: no other run can open the name in between,
  // and the file goes with the close.
  int code = 0;
  if (DeleteFileW(win32::toWide(path).c_str()) == 0) {
    code = win32::codeForPathFailure(GetLastError(), path);
  }
  CloseHandle(handle);
  return code == 0 ? 0 : fail(code);
}

}  // namespace pagelet::platform

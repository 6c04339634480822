// Files made and removed whole: a new file that appears under its name
// with all of its content or not at all, and the erasing of a file.
#include <windows.h>

#include <string>

#include "platform/per_run_name.h"
#include "platform/platform.h"
#include "platform/win32/internal.h"
#include "support/text.h"

namespace pagelet::platform {

using win32::checkFileText;
using win32::writeAll;

namespace {

// Writes the content and forces it to the disk before any name shows it.
int fillNewFile(HANDLE handle, std::span<const std::uint8_t> content) {
  std::size_t written = 0;
  if (const int code = writeAll(handle, content, written); code != 0) {
    return code;
  }
  if (FlushFileBuffers(handle) == 0) {
    return win32::dosErrorFromWin32(GetLastError());
  }
  return 0;
}

}  // namespace

int createWholeFile(const std::string& path, std::span<const std::uint8_t> content) {
  if (const int code = checkFileText(path); code != 0) {
    return fail(code);
  }
  // A temporary file of this run's own in the same directory, given the
  // name once it is whole. A run killed on the way leaves the temporary.
  const std::string directory(directoryPartOf(path));
  const int code = perRunNames::tryEach(GetCurrentProcessId(), [&](const std::string& name) {
    const std::string temporary = directory + name;
    const std::wstring wideTemporary = win32::toWide(temporary);
    const HANDLE handle = CreateFileW(wideTemporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
                 ? perRunNames::taken
                 : win32::codeForPathFailure(error, temporary);
    }
    int code = fillNewFile(handle, content);
    if (CloseHandle(handle) == 0 && code == 0) {
      code = win32::dosErrorFromWin32(GetLastError());
    }
    if (code == 0 && MoveFileExW(wideTemporary.c_str(), win32::toWide(path).c_str(),
                                 MOVEFILE_WRITE_THROUGH) == 0) {
      // No MOVEFILE_REPLACE_EXISTING: a file of that name, in any case, stays.
      const DWORD error = GetLastError();
      code = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS
                 ? dosError::fileExists
                 : win32::codeForPathFailure(error, path);
    }
    if (code != 0) {
      (void)DeleteFileW(wideTemporary.c_str());
    }
    return code;
  });
  return code == 0 ? 0 : fail(code);
}

int eraseFile(const std::string& path) {
  if (const int code = checkFileText(path); code != 0) {
    return fail(code);
  }
  if (DeleteFileW(win32::toWide(path).c_str()) == 0) {
    return fail(win32::codeForPathFailure(GetLastError(), path));
  }
  return 0;
}

}  // namespace pagelet::platform

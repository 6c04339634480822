// Directory listing on Windows through FindFirstFileW, the successor of the
// DOS directory search; and forcing a directory's names to the disk.
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/internal.h"

namespace pagelet::platform {

bool forEachDirectoryEntry(const std::string& directory,
                           const std::function<void(std::string_view)>& visit) {
  // An empty text is the current directory; "C:" is that drive's current one.
  std::string pattern = directory;
  if (!pattern.empty() && !isSeparator(pattern.back()) && pattern.back() != ':') {
    pattern += '\\';
  }
  pattern += '*';
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileW(win32::toWide(pattern).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) {  // a root with no entry at all
      return true;
    }
    // The directory is on the way to its entries: a missing one is "path not found".
    const int code = win32::codeForPathFailure(error, directory);
    fail(code == dosError::fileNotFound ? dosError::pathNotFound : code);
    return false;
  }
  // Read whole before any is handed on: a search that fails part way hands on none.
  std::vector<std::string> names;
  do {
    const std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..") {
      names.push_back(win32::fromWide(name));
    }
  } while (FindNextFileW(search, &entry) != 0);
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) {
    fail(win32::dosErrorFromWin32(error));
    return false;
  }
  for (const std::string& name : names) {
    visit(name);
  }
  return true;
}

// Every program on Windows matches names without regard to case.
bool systemIgnoresNameCase() {
  return true;
}

std::string directoryOwnName(const std::string& directory) {
  std::string path = directory.empty() ? currentDirectory() : directory;
  while (path.size() > 1 && isSeparator(path.back())) {
    path.pop_back();
  }
  // The search for the name itself hands back its entry as the disk has it;
  // a root has no entry and no name.
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileW(win32::toWide(path).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    return {};
  }
  FindClose(search);
  return win32::fromWide(entry.cFileName);
}

int syncDirectoryOf(const std::string& path) {
  if (const int code = win32::checkFileText(path); code != 0) {
    return fail(code);
  }
  // The renames of this layer are written through (MOVEFILE_WRITE_THROUGH)
  // and NTFS logs its names; what more Windows offers is a flush of the
  // directory's handle, which it takes only on a handle open for writing
  // (FILE_FLAG_BACKUP_SEMANTICS opens a directory). Where that open or the
  // flush is refused (no right to write the directory, a file system that
  // flushes no directory), there is nothing more to force: 0.
  const std::size_t last = path.find_last_of("\\/:");
  std::string directory = last == std::string::npos ? std::string(".") : path.substr(0, last + 1);
  if (directory.size() > 1 && isSeparator(directory.back()) &&
      directory[directory.size() - 2] != ':') {
    directory.pop_back();
  } else if (directory.back() == ':') {
    directory += '.';  // the drive's current directory
  }
  const HANDLE handle = CreateFileW(win32::toWide(directory).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_PARAMETER) {
      return 0;
    }
    // What is missing is a directory on the way to the name.
    return fail(error == ERROR_FILE_NOT_FOUND ? dosError::pathNotFound
                                              : win32::codeForPathFailure(error, directory));
  }
  int code = 0;
  if (FlushFileBuffers(handle) == 0) {
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_INVALID_FUNCTION &&
        error != ERROR_NOT_SUPPORTED) {
      code = win32::dosErrorFromWin32(error);
    }
  }
  CloseHandle(handle);
  return code == 0 ? 0 : fail(code);
}

}  // namespace pagelet::platform

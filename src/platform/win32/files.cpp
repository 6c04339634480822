// Files on Windows. The system refuses by itself what DOS refused: a
// directory opened as a file, a write to a read-only file, an erase of one.
// Every file but the work file is shared for reading and writing, as DOS
// programs of a multi-line system share the mailer's files.
#include <windows.h>

#include <limits>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "platform/win32/internal.h"
#include "support/run_stop.h"

namespace pagelet::platform {

namespace {

using win32::fail;

constexpr int invalidHandle = 6;

HANDLE handleOf(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

void closeHandle(std::intptr_t& handle) {
  if (handle != -1) {
    CloseHandle(handleOf(std::exchange(handle, -1)));
  }
}

struct Access {
  DWORD desired = 0;
  DWORD disposition = 0;
};

// Appends ask for FILE_APPEND_DATA alone: the system then puts every write at
// the end of the file in one step, as O_APPEND does.
Access accessFor(OpenMode mode) {
  switch (mode) {
    case OpenMode::read:
      return {GENERIC_READ, OPEN_EXISTING};
    case OpenMode::readWrite:
      return {GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING};
    case OpenMode::append:
      return {FILE_APPEND_DATA, OPEN_EXISTING};
    case OpenMode::create:
      return {GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS};
    case OpenMode::appendOrCreate:
      return {FILE_APPEND_DATA, OPEN_ALWAYS};
  }
  return {GENERIC_READ, OPEN_EXISTING};
}

// 0, or the DOS code for a text that names no file.
int checkFileText(const std::string& text) {
  return win32::endsInSeparator(text) ? win32::codeForDirectoryText(text) : 0;
}

}  // namespace

EntryKind entryKind(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(win32::toWide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    fail(win32::codeForPathFailure(GetLastError(), path));
    return EntryKind::none;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return EntryKind::directory;
  }
  if (win32::endsInSeparator(path)) {
    fail(dosError::pathNotFound);  // "NAME\" where NAME is no directory
    return EntryKind::none;
  }
  return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? EntryKind::other : EntryKind::file;
}

File::~File() {
  closeHandle(handle_);
}

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    closeHandle(handle_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

int File::open(const std::string& path, OpenMode mode) {
  closeHandle(handle_);
  if (const int code = checkFileText(path); code != 0) {
    return fail(code);
  }
  const Access access = accessFor(mode);
  const HANDLE handle =
      CreateFileW(win32::toWide(path).c_str(), access.desired, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, access.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return fail(win32::codeForPathFailure(GetLastError(), path));
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  return 0;
}

int File::read(std::span<std::uint8_t> buffer, std::size_t& got) {
  got = 0;
  if (!isOpen()) {
    return fail(invalidHandle);
  }
  const DWORD wanted =
      static_cast<DWORD>(std::min<std::size_t>(buffer.size(), std::numeric_limits<DWORD>::max()));
  DWORD count = 0;
  if (ReadFile(handleOf(handle_), buffer.data(), wanted, &count, nullptr) == 0) {
    const DWORD error = GetLastError();
    // A pipe whose writer is gone has simply ended.
    return error == ERROR_BROKEN_PIPE ? 0 : fail(win32::dosErrorFromWin32(error));
  }
  got = count;
  return 0;
}

int File::readExactly(std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    std::size_t got = 0;
    const int code = read(buffer.subspan(filled), got);
    if (code != 0) {
      return code;
    }
    if (got == 0) {
      return fail(readPastEndOfFile);
    }
    filled += got;
  }
  return 0;
}

int File::write(std::span<const std::uint8_t> data) {
  if (!isOpen()) {
    return fail(invalidHandle);
  }
  // One WriteFile for the whole record or entry, so an append lands in one piece.
  const std::uint8_t* next = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(left, std::numeric_limits<DWORD>::max()));
    DWORD written = 0;
    if (WriteFile(handleOf(handle_), next, chunk, &written, nullptr) == 0) {
      return fail(win32::dosErrorFromWin32(GetLastError()));
    }
    if (written == 0) {
      return fail(dosError::generalFailure);
    }
    next += written;
    left -= written;
  }
  return 0;
}

int File::seek(std::uint64_t offset) {
  if (!isOpen()) {
    return fail(invalidHandle);
  }
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) {
    return fail(87);
  }
  LARGE_INTEGER distance{};
  distance.QuadPart = static_cast<LONGLONG>(offset);
  if (SetFilePointerEx(handleOf(handle_), distance, nullptr, FILE_BEGIN) == 0) {
    return fail(win32::dosErrorFromWin32(GetLastError()));
  }
  return 0;
}

int File::size(std::uint64_t& bytes) {
  bytes = 0;
  if (!isOpen()) {
    return fail(invalidHandle);
  }
  LARGE_INTEGER fileSize{};
  if (GetFileSizeEx(handleOf(handle_), &fileSize) == 0) {
    return fail(win32::dosErrorFromWin32(GetLastError()));
  }
  bytes = static_cast<std::uint64_t>(fileSize.QuadPart);
  return 0;
}

int File::flush() {
  if (!isOpen()) {
    return fail(invalidHandle);
  }
  if (FlushFileBuffers(handleOf(handle_)) == 0) {
    const DWORD error = GetLastError();
    // Pipes and devices have nothing to force to a disk.
    if (error != ERROR_INVALID_HANDLE && error != ERROR_INVALID_FUNCTION) {
      return fail(win32::dosErrorFromWin32(error));
    }
  }
  return 0;
}

int File::close() {
  if (!isOpen()) {
    return fail(invalidHandle);
  }
  if (CloseHandle(handleOf(std::exchange(handle_, -1))) == 0) {
    return fail(win32::dosErrorFromWin32(GetLastError()));
  }
  return 0;
}

int openWorkFile(File& file, const std::string& path) {
  closeHandle(file.handle_);
  if (const int code = checkFileText(path); code != 0) {
    return fail(code);
  }
  // Shared with nobody for reading or writing, so another run's open fails
  // with a sharing violation while this one holds it; shared for deleting,
  // so that this run can give it its message name while still holding it.
  const HANDLE handle =
      CreateFileW(win32::toWide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return fail(error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
                    ? dosError::lockViolation
                    : win32::codeForPathFailure(error, path));
  }
  // A stale file of a run that died is emptied only now that it is ours.
  if (SetEndOfFile(handle) == 0) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    return fail(win32::dosErrorFromWin32(error));
  }
  file.handle_ = reinterpret_cast<std::intptr_t>(handle);
  return 0;
}

int renameNoReplace(const std::string& from, const std::string& to) {
  if (win32::endsInSeparator(from)) {
    return fail(win32::codeForDirectoryText(from));
  }
  if (win32::endsInSeparator(to)) {
    return fail(dosError::pathNotFound);
  }
  // No MOVEFILE_REPLACE_EXISTING: an existing target makes the call fail.
  if (MoveFileExW(win32::toWide(from).c_str(), win32::toWide(to).c_str(), 0) == 0) {
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      return fail(dosError::fileExists);
    }
    return fail(win32::codeForPathFailure(error, from));
  }
  return 0;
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

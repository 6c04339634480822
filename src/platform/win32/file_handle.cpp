// The File handle on Windows. The system refuses by itself what DOS
// refused: a directory opened as a file, a write to a read-only file. Every
// file but the work file is shared for reading and writing, as DOS programs
// of a multi-line system share the mailer's files.
#include <windows.h>

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"
#include "platform/win32/internal.h"

namespace pagelet::platform {

using win32::handleOf;

namespace {

// Cuts the file to `bytes`, leaving its file pointer where it was.
BOOL setEndOfFileAt(HANDLE handle, std::uint64_t bytes) {
  LARGE_INTEGER zero{};
  LARGE_INTEGER position{};
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(bytes);
  if (SetFilePointerEx(handle, zero, &position, FILE_CURRENT) == 0 ||
      SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) == 0) {
    return FALSE;
  }
  const BOOL cut = SetEndOfFile(handle);
  const DWORD error = GetLastError();
  if (SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) == 0) {
    return FALSE;
  }
  SetLastError(error);
  return cut;
}

struct Access {
  DWORD desired = 0;
  DWORD disposition = 0;
};

// Appends go to the end of the file in one step through the end-of-file
// offset of WriteFile (File::append), as O_APPEND does; FILE_WRITE_DATA lets
// a failed one be cut back on the same handle (Windows XP cannot reopen it).
// FILE_READ_DATA lets File::lock lock the handle, and writes nothing.
constexpr DWORD appendAccess = FILE_APPEND_DATA | FILE_WRITE_DATA | FILE_READ_DATA;

Access accessFor(OpenMode mode) {
  switch (mode) {
    case OpenMode::read:
    case OpenMode::readAsIfWriting:
      return {GENERIC_READ, OPEN_EXISTING};
    case OpenMode::readWrite:
      return {GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING};
    case OpenMode::append:
      return {appendAccess, OPEN_EXISTING};
    case OpenMode::create:
      return {GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS};
    case OpenMode::appendOrCreate:
      return {appendAccess, OPEN_ALWAYS};
    case OpenMode::readWriteOwn:
      return {GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING};
  }
  return {GENERIC_READ, OPEN_EXISTING};
}

// A name that Windows takes for a device in every directory, whatever its
// extension: CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9. The system may
// show it with a file's attributes; opening it opens the device.
bool isDeviceName(std::string_view path) {
  const std::size_t last = path.find_last_of("\\/:");
  std::string_view name = last == std::string_view::npos ? path : path.substr(last + 1);
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') {
    name.remove_suffix(1);
  }
  std::string upper;
  for (const char c : name) {
    upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") {
    return true;
  }
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

// What is no file on disk: a device by its attributes or by its name.
bool isDevice(const std::wstring& name, std::string_view path) {
  const DWORD attributes = GetFileAttributesW(name.c_str());
  return isDeviceName(path) ||
         (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DEVICE) != 0);
}

}  // namespace

namespace win32 {

void closeHandle(std::intptr_t& handle) {
  if (handle != -1) {
    const HANDLE held = handleOf(std::exchange(handle, -1));
    unlockRunLock(held);
    CloseHandle(held);
  }
}

int writeAll(HANDLE handle, std::span<const std::uint8_t> data, std::size_t& written, bool atEnd) {
  written = 0;
  const std::uint8_t* next = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(left, std::numeric_limits<DWORD>::max()));
    DWORD count = 0;
    OVERLAPPED end{};
    end.Offset = 0xFFFFFFFF;
    end.OffsetHigh = 0xFFFFFFFF;
    if (WriteFile(handle, next, chunk, &count, atEnd ? &end : nullptr) == 0) {
      written += count;
      return win32::dosErrorFromWin32(GetLastError());
    }
    if (count == 0) {
      return dosError::generalFailure;
    }
    next += count;
    left -= count;
    written += count;
  }
  return 0;
}

}  // namespace win32

using win32::checkFileText;
using win32::closeHandle;
using win32::unlockRunLock;
using win32::writeAll;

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
  return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 || isDeviceName(path) ? EntryKind::other
                                                                         : EntryKind::file;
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
  const std::wstring name = win32::toWide(path);
  // A device (CON, a COM port, under Wine a Unix FIFO or device) is no file:
  // refused without opening it where its attributes say so, and by the
  // handle's type where they do not. Opening or reading one may wait forever.
  if (isDevice(name, path)) {
    return fail(dosError::accessDenied);
  }
  const Access access = accessFor(mode);
  // A file of the program's own is opened as the name itself, never what a
  // reparse point (a symbolic link, a junction) leads to.
  const bool own = mode == OpenMode::readWriteOwn;
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (own ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  const auto openAs = [&](DWORD disposition) {
    return CreateFileW(name.c_str(), access.desired, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       disposition, flags, nullptr);
  };
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_SUCCESS;
  if (access.disposition == OPEN_ALWAYS || access.disposition == CREATE_ALWAYS) {
    // A new file only where nothing stands, not even a dangling link; what
    // stands is opened as it is, so a link planted at a missing file's name
    // is refused rather than written through to wherever it points.
    handle = openAs(CREATE_NEW);
    error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
      handle = openAs(access.disposition == CREATE_ALWAYS ? TRUNCATE_EXISTING : OPEN_EXISTING);
      error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
      if (error == ERROR_FILE_NOT_FOUND) {
        return fail(dosError::accessDenied);  // a name that leads nowhere
      }
    }
  } else {
    handle = openAs(access.disposition);
    error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    // A file of our own that another run has just named holds that run's
    // rename open for a moment, which refuses every other opener: tried
    // again for a little while, as such a moment passes.
    for (int again = 0; own && error == ERROR_SHARING_VIOLATION && again < 50; ++again) {
      win32::sleepMilliseconds(10);
      handle = openAs(access.disposition);
      error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    }
  }
  if (handle == INVALID_HANDLE_VALUE) {
    return fail(win32::codeForPathFailure(error, path));
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return fail(dosError::accessDenied);
  }
  if (mode == OpenMode::readAsIfWriting) {
    // The read-only attribute is what an opening for writing meets first.
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      CloseHandle(handle);
      return fail(dosError::accessDenied);
    }
  }
  if (own) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || info.nNumberOfLinks != 1) {
      CloseHandle(handle);
      return fail(dosError::accessDenied);
    }
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  if ((mode == OpenMode::append || mode == OpenMode::appendOrCreate) &&
      GetFileType(handle) == FILE_TYPE_DISK) {
    // A plain write on an append handle lands at the end too.
    LARGE_INTEGER zero{};
    if (SetFilePointerEx(handle, zero, nullptr, FILE_END) == 0) {
      const DWORD error = GetLastError();
      closeHandle(handle_);
      return fail(win32::dosErrorFromWin32(error));
    }
  }
  return 0;
}

int File::read(std::span<std::uint8_t> buffer, std::size_t& got) {
  got = 0;
  if (!isOpen()) {
    return fail(dosError::invalidHandle);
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

int File::write(std::span<const std::uint8_t> data) {
  if (!isOpen()) {
    return fail(dosError::invalidHandle);
  }
  // One WriteFile for the whole record or entry, so an append lands in one piece.
  std::size_t written = 0;
  const int code = writeAll(handleOf(handle_), data, written);
  return code == 0 ? 0 : fail(code);
}

int File::append(std::span<const std::uint8_t> data) {
  if (!isOpen()) {
    return fail(dosError::invalidHandle);
  }
  const HANDLE handle = handleOf(handle_);
  LARGE_INTEGER before{};
  if (GetFileSizeEx(handle, &before) == 0) {
    return fail(win32::dosErrorFromWin32(GetLastError()));
  }
  // Each part goes to the end of the file in one step, wherever the file
  // pointer is and whatever another writer appended meanwhile.
  std::size_t written = 0;
  const int code = writeAll(handle, data, written, true);
  if (code == 0) {
    return 0;
  }
  // The part that went in is cut away only while the file ends with it, so
  // nobody else's later data is cut.
  LARGE_INTEGER after{};
  if (written > 0 && GetFileSizeEx(handle, &after) != 0 &&
      static_cast<std::uint64_t>(after.QuadPart) ==
          static_cast<std::uint64_t>(before.QuadPart) + written) {
    (void)setEndOfFileAt(handle, static_cast<std::uint64_t>(before.QuadPart));
  }
  return fail(code);
}

int File::resize(std::uint64_t bytes) {
  if (!isOpen()) {
    return fail(dosError::invalidHandle);
  }
  if (bytes > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) {
    return fail(dosError::invalidParameter);
  }
  if (setEndOfFileAt(handleOf(handle_), bytes) == 0) {
    return fail(win32::dosErrorFromWin32(GetLastError()));
  }
  return 0;
}

int File::seek(std::uint64_t offset) {
  if (!isOpen()) {
    return fail(dosError::invalidHandle);
  }
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) {
    return fail(dosError::invalidParameter);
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
    return fail(dosError::invalidHandle);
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
    return fail(dosError::invalidHandle);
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
    return fail(dosError::invalidHandle);
  }
  const HANDLE handle = handleOf(std::exchange(handle_, -1));
  unlockRunLock(handle);
  if (CloseHandle(handle) == 0) {
    return fail(win32::dosErrorFromWin32(GetLastError()));
  }
  return 0;
}

}  // namespace pagelet::platform

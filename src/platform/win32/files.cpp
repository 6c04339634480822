// Files on Windows. The system refuses by itself what DOS refused: a
// directory opened as a file, a write to a read-only file, an erase of one.
// Every file but the work file is shared for reading and writing, as DOS
// programs of a multi-line system share the mailer's files.
#include <windows.h>

#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"
#include "platform/run_lock.h"
#include "platform/win32/internal.h"
#include "support/run_stop.h"

namespace pagelet::platform {

namespace {

constexpr int invalidHandle = 6;

HANDLE handleOf(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// The byte that File::lock holds: far beyond any data, so that the lock
// keeps out other runs' lock() and never a read or write of the mailer's.
constexpr DWORD lockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD lockOffsetLow = 0xFFFFFFF0;

// Released before the close: Windows frees the locks of a closed handle
// only when it gets to it, and the next run would wait for that.
void unlockRunLock(HANDLE handle) {
  OVERLAPPED at{};
  at.Offset = lockOffsetLow;
  at.OffsetHigh = lockOffsetHigh;
  (void)UnlockFileEx(handle, 0, 1, 0, &at);  // fails harmlessly where nothing is held
}

void closeHandle(std::intptr_t& handle) {
  if (handle != -1) {
    const HANDLE held = handleOf(std::exchange(handle, -1));
    unlockRunLock(held);
    CloseHandle(held);
  }
}

// `written` gets the bytes that went in, also when a later part failed.
// `atEnd` puts every part at the end of the file, wherever the file pointer
// is, as an append-only handle does (the offset of all ones asks for that).
int writeAll(HANDLE handle, std::span<const std::uint8_t> data, std::size_t& written,
             bool atEnd = false) {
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
      return {GENERIC_READ, OPEN_EXISTING};
    case OpenMode::readWrite:
      return {GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING};
    case OpenMode::append:
      return {appendAccess, OPEN_EXISTING};
    case OpenMode::create:
      return {GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS};
    case OpenMode::appendOrCreate:
      return {appendAccess, OPEN_ALWAYS};
  }
  return {GENERIC_READ, OPEN_EXISTING};
}

// 0, or the DOS code for a text that names no file.
int checkFileText(const std::string& text) {
  return win32::endsInSeparator(text) ? win32::codeForDirectoryText(text) : 0;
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
  const HANDLE handle =
      CreateFileW(name.c_str(), access.desired, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  access.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return fail(win32::codeForPathFailure(GetLastError(), path));
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return fail(dosError::accessDenied);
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

int File::write(std::span<const std::uint8_t> data) {
  if (!isOpen()) {
    return fail(invalidHandle);
  }
  // One WriteFile for the whole record or entry, so an append lands in one piece.
  std::size_t written = 0;
  const int code = writeAll(handleOf(handle_), data, written);
  return code == 0 ? 0 : fail(code);
}

int File::append(std::span<const std::uint8_t> data) {
  if (!isOpen()) {
    return fail(invalidHandle);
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
    return fail(invalidHandle);
  }
  if (bytes > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) {
    return fail(dosError::invalidParameter);
  }
  if (setEndOfFileAt(handleOf(handle_), bytes) == 0) {
    return fail(win32::dosErrorFromWin32(GetLastError()));
  }
  return 0;
}

namespace runLock {

Attempt tryTake(std::intptr_t handle, int& code) {
  OVERLAPPED at{};
  at.Offset = lockOffsetLow;
  at.OffsetHigh = lockOffsetHigh;
  if (LockFileEx(handleOf(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &at) != 0) {
    return Attempt::taken;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
    return Attempt::held;
  }
  if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) {
    return Attempt::unsupported;
  }
  code = win32::dosErrorFromWin32(error);
  return Attempt::failed;
}

void pause(unsigned milliseconds) {
  Sleep(milliseconds);
}

}  // namespace runLock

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
  const HANDLE handle = handleOf(std::exchange(handle_, -1));
  unlockRunLock(handle);
  if (CloseHandle(handle) == 0) {
    return fail(win32::dosErrorFromWin32(GetLastError()));
  }
  return 0;
}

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
    return fail(invalidHandle);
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

namespace {

// The directory part of a path text, with its separator ("" for a bare name).
std::string directoryOf(const std::string& path) {
  const std::size_t last = path.find_last_of("\\/:");
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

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
  const std::string directory = directoryOf(path);
  const DWORD base = GetCurrentProcessId();
  constexpr DWORD attempts = 16;
  for (DWORD attempt = 0; attempt < attempts; ++attempt) {
    char name[16];
    std::snprintf(name, sizeof name, "PL%06lX.TMP",
                  static_cast<unsigned long>((base + (attempt << 20U)) & 0xFFFFFFU));
    const std::string temporary = directory + name;
    const std::wstring wideTemporary = win32::toWide(temporary);
    const HANDLE handle = CreateFileW(wideTemporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
        continue;  // another run's, or one a killed run left
      }
      return fail(win32::codeForPathFailure(error, temporary));
    }
    int code = fillNewFile(handle, content);
    if (CloseHandle(handle) == 0 && code == 0) {
      code = win32::dosErrorFromWin32(GetLastError());
    }
    if (code == 0 && MoveFileExW(wideTemporary.c_str(), win32::toWide(path).c_str(), 0) == 0) {
      // No MOVEFILE_REPLACE_EXISTING: a file of that name, in any case, stays.
      const DWORD error = GetLastError();
      code = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS
                 ? dosError::fileExists
                 : win32::codeForPathFailure(error, path);
    }
    if (code != 0) {
      (void)DeleteFileW(wideTemporary.c_str());
    }
    return code == 0 ? 0 : fail(code);
  }
  return fail(dosError::fileExists);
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

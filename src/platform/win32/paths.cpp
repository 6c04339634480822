// Names on Windows: the system keeps the DOS conventions itself (drive
// letters, '\', ';' lists, names matched without regard to case), so texts
// go to it as they are, only turned from code page 437 into UTF-16 for the
// wide calls. The narrow calls would read the bytes in the system's own
// code page and miss a name with an accented letter. A drive that
// PAGELET_DRIVE_<LETTER> maps is the one exception: FrontDoor in DOSBox or
// vDos on Windows has drive letters that are directories of the host.
#include <windows.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/code_page_437.h"
#include "platform/platform.h"
#include "platform/win32/internal.h"
#include "support/text.h"

namespace pagelet::platform {

namespace {

// A wide call that fills a buffer and says how long the result is, or how
// large a buffer it needs.
template <typename Call>
std::wstring wideResult(Call call) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(length + 1);
  }
}

bool endsInWideSeparator(std::wstring_view name) {
  return !name.empty() && (name.back() == L'\\' || name.back() == L'/');
}

}  // namespace

namespace win32 {

std::wstring wideText(std::string_view cp437) {
  std::wstring wide;
  wide.reserve(cp437.size());
  for (const char c : cp437) {
    // Every character of the table lies in the basic plane: one UTF-16 unit.
    wide += static_cast<wchar_t>(codePage437Char(static_cast<std::uint8_t>(c)));
  }
  return wide;
}

std::string fromWide(std::wstring_view wide) {
  std::string text;
  text.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const auto unit = static_cast<char32_t>(wide[i]);
    const bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
    if (surrogate && unit <= 0xDBFF && i + 1 < wide.size()) {
      ++i;  // a character beyond the basic plane: one character, one '?'
    }
    const std::optional<std::uint8_t> byte = surrogate ? std::nullopt : codePage437Byte(unit);
    text += byte ? static_cast<char>(*byte) : '?';
  }
  return text;
}

std::wstring driveMapping(std::string_view path) {
  if (!hasDriveLetter(path)) {
    return {};
  }
  // Read as UTF-16: the host directory may hold what code page 437 lacks.
  const std::wstring name = wideText(std::string("PAGELET_DRIVE_") + upperAscii(path[0]));
  return wideResult([&](wchar_t* buffer, DWORD size) {
    return GetEnvironmentVariableW(name.c_str(), buffer, size);
  });
}

std::wstring toWide(std::string_view path) {
  std::wstring mapped = driveMapping(path);
  if (mapped.empty()) {
    return wideText(path);
  }
  const bool directoryText = endsInSeparator(path);
  path.remove_prefix(2);
  // The parts within the drive, "." and ".." resolved by name: the root of
  // the drive has no parent, so the path stays inside the mapped directory.
  const std::vector<std::string_view> parts = pathParts(path, true);
  for (const std::string_view part : parts) {
    if (!endsInWideSeparator(mapped)) {
      mapped += L'\\';
    }
    mapped += wideText(part);
  }
  if ((directoryText || parts.empty()) && !endsInWideSeparator(mapped)) {
    mapped += L'\\';
  }
  return mapped;
}

bool endsInSeparator(std::string_view text) {
  return !text.empty() && isSeparator(text.back());
}

int codeForDirectoryText(std::string_view text) {
  const DWORD attributes = GetFileAttributesW(toWide(text).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return dosError::fileNotFound;
  }
  return codeForPathFailure(ERROR_PATH_NOT_FOUND, text);
}

int checkFileText(const std::string& text) {
  return endsInSeparator(text) ? codeForDirectoryText(text) : 0;
}

}  // namespace win32

std::string environment(const std::string& name) {
  const std::wstring wideName = win32::wideText(name);
  SetLastError(ERROR_SUCCESS);
  const std::wstring value = wideResult([&](wchar_t* buffer, DWORD size) {
    return GetEnvironmentVariableW(wideName.c_str(), buffer, size);
  });
  return win32::fromWide(value);
}

std::vector<std::pair<char, std::string>> letteredEnvironment(std::string_view prefix) {
  // Names are case-blind here: each letter's variable is asked for by name.
  std::vector<std::pair<char, std::string>> found;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string value = environment(std::string(prefix) + letter);
    if (!value.empty()) {
      found.emplace_back(letter, std::move(value));
    }
  }
  return found;
}

char pathListSeparator() {
  return ';';
}
bool pathListQuotesEntries() {
  return true;
}
char directorySeparator() {
  return '\\';
}
bool isSeparator(char c) {
  return isPathSeparator(c);
}
bool upperCasesPaths() {
  return true;
}

std::string currentDirectory() {
  const std::wstring wide =
      wideResult([](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); });
  if (wide.empty()) {
    fail(win32::dosErrorFromWin32(GetLastError()));
    return ".";
  }
  return win32::fromWide(wide);
}

std::string currentDrive() {
  const std::string directory = currentDirectory();
  if (hasDriveLetter(directory)) {
    return directory.substr(0, 2);
  }
  return {};  // a network share has no drive letter
}

std::string currentDirectoryOfDrive(char driveLetter) {
  // A mapped drive's current directory is its root, as on POSIX.
  const char drive[] = {driveLetter, ':', '\0'};
  if (!win32::driveMapping(drive).empty()) {
    return std::string(1, upperAscii(driveLetter)) + ":\\";
  }
  // "X:" alone names that drive's own current directory, which the system
  // keeps for every drive as DOS did.
  const wchar_t wideDrive[] = {static_cast<wchar_t>(driveLetter), L':', L'\0'};
  const std::wstring wide = wideResult([&](wchar_t* buffer, DWORD size) {
    return GetFullPathNameW(wideDrive, size, buffer, nullptr);
  });
  if (wide.empty()) {
    return std::string(1, driveLetter) + ":\\";
  }
  return win32::fromWide(wide);
}

// The system has drive letters itself: only a letter that names no drive
// and no PAGELET_DRIVE_<LETTER> mapping waits for the variable (FrontDoor's
// drive in DOSBox or vDos, say), and the line names it.
std::string unmappedDriveVariable(std::string_view path) {
  if (!hasDriveLetter(path) || !win32::driveMapping(path).empty()) {
    return {};
  }
  const wchar_t root[] = {static_cast<wchar_t>(path[0]), L':', L'\\', L'\0'};
  if (GetDriveTypeW(root) != DRIVE_NO_ROOT_DIR) {
    return {};
  }
  return std::string("PAGELET_DRIVE_") + upperAscii(path[0]);
}

// The system's own paths but on a drive that PAGELET_DRIVE_<LETTER> maps:
// there the directory the text is tried in, the one way messages show it.
std::string hostPath(const std::string& path) {
  return win32::driveMapping(path).empty() ? std::string() : win32::fromWide(win32::toWide(path));
}

DriveMapping driveMappingOf(std::string_view path) {
  const std::wstring mapped = win32::driveMapping(path);
  if (mapped.empty()) {
    return {};
  }
  DriveMapping mapping;
  mapping.variable = std::string("PAGELET_DRIVE_") + upperAscii(path[0]);
  mapping.directory = win32::fromWide(mapped);
  // Asked directly, not through entryKind: a message must not change the
  // code of the most recent failed call.
  const DWORD attributes = GetFileAttributesW(mapped.c_str());
  mapping.kind = attributes == INVALID_FILE_ATTRIBUTES          ? EntryKind::none
                 : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::directory
                                                                : EntryKind::file;
  const std::string& d = mapping.directory;
  mapping.fullPath = (hasDriveLetter(d) && d.size() >= 3 && isSeparator(d[2])) ||
                     (d.size() >= 2 && isSeparator(d[0]) && isSeparator(d[1]));
  mapping.hostPath = hostPath(std::string(path));
  return mapping;
}

}  // namespace pagelet::platform

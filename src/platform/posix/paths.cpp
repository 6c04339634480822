// Path texts become native paths here, at the system call: drive letters
// through PAGELET_DRIVE_<LETTER>, '\' and '/' both separating, names matched
// without regard to ASCII case as DOS matches them. The environment and the
// current directory, which paths are built on, are here too.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/internal.h"
#include "platform/posix/run_listings.h"
#include "support/text.h"

namespace pagelet::platform {

namespace {

// The native path a text is tried as, the one way messages show it; empty
// where the text names nothing here (an unmapped drive).
std::string triedAs(std::string_view text) {
  posix::NativePath native = posix::toNative(text);
  return native.error != 0 ? std::string() : std::move(native.path);
}

// Appends a component to a native path the way joinNative joins one.
void appendComponent(std::string& path, std::string_view name) {
  if (!path.empty() && path.back() != '/') {
    path += '/';
  }
  path += name;
}

// The path's last component, begun after `parentLength` bytes, becomes `name`.
void replaceLastComponent(std::string& path, std::size_t parentLength, std::string_view name) {
  path.resize(parentLength);
  appendComponent(path, name);
}

// The directories of the current directory's path are there, in the case the
// system gave them: paths built on it do not look them up again.
void keepDirectoriesOf(const std::string& absolute) {
  if (absolute.empty() || absolute.front() != '/') {
    return;
  }
  std::string parent = "/";
  std::size_t start = 1;
  while (start < absolute.size()) {
    std::size_t end = absolute.find('/', start);
    if (end == std::string::npos) {
      end = absolute.size();
    }
    if (end > start) {
      const std::string resolved = absolute.substr(0, end);
      posix::runListings::rememberDirectory(
          parent, std::string_view(absolute).substr(start, end - start), resolved);
      parent = resolved;
    }
    start = end + 1;
  }
}

// Where a path text starts: a drive letter's directory (PAGELET_DRIVE_<LETTER>;
// its current directory is its root, so "C:FD" is "C:\FD"), the root, or the
// current directory (empty). The drive's letter and colon are taken off the
// text; false for a drive that is not mapped.
bool startOf(std::string_view& text, std::string& start, bool& onDrive) {
  onDrive = hasDriveLetter(text);
  if (onDrive) {
    // Unset and empty are alike: unmappedDriveVariable names the variable.
    start = environment(std::string("PAGELET_DRIVE_") + upperAscii(text[0]));
    text.remove_prefix(2);
    return !start.empty();
  }
  start = !text.empty() && isSeparator(text.front()) ? "/" : "";
  return true;
}

// The component just appended to `path` (after `parentLength` bytes) put in
// the case it has on disk, as DOS matches names without regard to case: false
// when it is there in no case, or cannot be looked at. What the looks saw of
// the path's last component goes into `last`.
bool matchOnDisk(std::string& path, std::size_t parentLength, std::string_view name, bool isLast,
                 posix::LastLook& last) {
  const std::string_view parent(path.data(), parentLength);
  // A directory the run has listed answers from its listing, and one it has
  // passed through before from what it found then: no call to the system.
  if (const posix::runListings::Listed kept = posix::runListings::lookUpKept(parent, name);
      kept.listed) {
    if (kept.onDisk.empty()) {
      last.directoryThere = isLast;  // a listing read earlier: not "absent"
      return false;
    }
    replaceLastComponent(path, parentLength, kept.onDisk);
    return true;
  }
  if (const std::string* found = posix::runListings::foundDirectory(parent, name)) {
    path = *found;
    return true;
  }
  // The name as given, then in another case from the directory's listing.
  if (struct stat info{}; lstat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      posix::runListings::rememberDirectory(parent, name, path);
    }
    if (isLast && !S_ISLNK(info.st_mode)) {
      last.found = true;
      last.info = info;
    }
    return true;
  }
  if (errno != ENOENT) {
    return false;
  }
  const posix::runListings::Listed now = posix::runListings::listNow(std::string(parent), name);
  if (!now.onDisk.empty()) {
    replaceLastComponent(path, parentLength, now.onDisk);
    return true;
  }
  // Missing in every case, by a look and a listing just made: what a stat
  // would say now, so the callers ask no more.
  last.absent = now.listed && isLast;
  last.directoryThere = last.absent;
  return false;
}

// The directory text of a path text: up to and with the separator before
// its last name, which goes into `lastName`. Empty for a text with no
// separator before a name, and for one whose last name is "." or "..": that
// one names a directory above or at the text before it, not a name in it.
// A "." or ".." before the last name resolves the same way every time.
std::string_view directoryTextOf(std::string_view text, std::string_view& lastName) {
  std::string_view trimmed = text;
  while (!trimmed.empty() && isSeparator(trimmed.back())) {
    trimmed.remove_suffix(1);
  }
  std::size_t cut = trimmed.size();
  while (cut > 0 && !isSeparator(trimmed[cut - 1])) {
    --cut;
  }
  const std::string_view name = trimmed.substr(cut);
  if (cut == 0 || name == "." || name == "..") {
    return {};
  }
  lastName = name;
  return text.substr(0, cut);
}

}  // namespace

namespace posix {

std::string joinNative(const std::string& directory, std::string_view name) {
  if (directory.empty()) {
    return std::string(name);
  }
  std::string joined = directory;
  if (joined.back() != '/') {
    joined += '/';
  }
  joined += name;
  return joined;
}

NativePath toNative(std::string_view text) {
  NativePath result;
  result.endsInSeparator = !text.empty() && isSeparator(text.back());
  // A directory text the run has resolved before: only the last name is
  // looked up.
  std::string_view lastName;
  const std::string_view directoryText = directoryTextOf(text, lastName);
  if (const std::string* directory =
          directoryText.empty() ? nullptr : runListings::resolvedDirectoryText(directoryText)) {
    std::string resolved;
    resolved.reserve(directory->size() + lastName.size() + 1);
    resolved = *directory;
    const std::size_t parentLength = resolved.size();
    appendComponent(resolved, lastName);
    (void)matchOnDisk(resolved, parentLength, lastName, true, result.last);
    result.parent = resolved.substr(0, parentLength);
    result.lastName = lastName;
    result.path = std::move(resolved);
    return result;
  }
  std::string current;
  bool onDrive = false;
  if (!startOf(text, current, onDrive)) {
    result.error = dosError::invalidDrive;
    return result;
  }
  // Within a drive, "." and ".." are resolved by name, and the root of the
  // drive has no parent: the path stays inside the mapped directory.
  const std::vector<std::string_view> parts = pathParts(text, onDrive);
  // Each component in its case on disk; from the first that is there in no
  // case on, as the text gives it, so a new file gets exactly the name the
  // program composed.
  current.reserve(current.size() + text.size() + 16);
  std::size_t parentLength = 0;
  bool onDisk = true;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const std::string_view part = parts[index];
    if (index + 1 == parts.size() && onDisk && !directoryText.empty()) {
      runListings::rememberDirectoryText(directoryText, current);
    }
    parentLength = current.size();
    appendComponent(current, part);
    if (onDisk && part != "." && part != "..") {
      onDisk = matchOnDisk(current, parentLength, part, index + 1 == parts.size(), result.last);
    }
  }
  if (!parts.empty()) {
    result.parent = current.substr(0, parentLength);
    result.lastName = parts.back();
  }
  result.path = std::move(current);
  return result;
}

bool isDirectory(const std::string& nativePath) {
  struct stat info {};
  return stat(nativePath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int fileTextToNative(const std::string& text, NativePath& native) {
  native = toNative(text);
  if (native.error != 0) {
    return native.error;
  }
  return native.endsInSeparator ? codeForDirectoryText(native.path) : 0;
}

}  // namespace posix

std::string environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value == nullptr ? std::string() : std::string(value);
}

std::vector<std::pair<char, std::string>> letteredEnvironment(std::string_view prefix) {
  // One pass over the environment, not a lookup per letter.
  std::vector<std::pair<char, std::string>> found;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (text.size() > prefix.size() + 2 && text.substr(0, prefix.size()) == prefix &&
        text[prefix.size()] >= 'A' && text[prefix.size()] <= 'Z' &&
        text[prefix.size() + 1] == '=') {
      found.emplace_back(text[prefix.size()], std::string(text.substr(prefix.size() + 2)));
    }
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return found;
}

char pathListSeparator() {
  return ':';
}
bool pathListQuotesEntries() {
  return false;
}
char directorySeparator() {
  return '/';
}
bool isSeparator(char c) {
  return isPathSeparator(c);
}
bool upperCasesPaths() {
  return false;
}
std::string currentDrive() {
  return {};
}

std::string currentDirectory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::strlen(buffer.c_str()));
      keepDirectoriesOf(buffer);
      return buffer;
    }
    if (errno != ERANGE) {
      // "." still names the current directory for every path built on it.
      fail(posix::dosErrorFromErrno(errno));
      return ".";
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string unmappedDriveVariable(std::string_view path) {
  if (!hasDriveLetter(path)) {
    return {};
  }
  std::string variable = std::string("PAGELET_DRIVE_") + upperAscii(path[0]);
  return environment(variable).empty() ? variable : std::string();
}

DriveMapping driveMappingOf(std::string_view path) {
  DriveMapping mapping;
  if (!hasDriveLetter(path)) {
    return mapping;
  }
  std::string variable = std::string("PAGELET_DRIVE_") + upperAscii(path[0]);
  mapping.directory = environment(variable);
  if (mapping.directory.empty()) {
    return {};
  }
  mapping.variable = std::move(variable);
  // Asked directly, not through entryKind: a message must not change the
  // code of the most recent failed call.
  struct stat info {};
  if (stat(mapping.directory.c_str(), &info) != 0) {
    mapping.kind = EntryKind::none;
  } else {
    mapping.kind = S_ISDIR(info.st_mode)   ? EntryKind::directory
                   : S_ISREG(info.st_mode) ? EntryKind::file
                                           : EntryKind::other;
  }
  mapping.fullPath = mapping.directory.front() == '/';
  mapping.hostPath = triedAs(path);
  return mapping;
}

std::string hostPath(const std::string& path) {
  std::string tried = triedAs(path);
  if (tried.empty() || tried.front() == '/') {
    return tried;
  }
  return posix::joinNative(currentDirectory(), tried);
}

std::string currentDirectoryOfDrive(char driveLetter) {
  return std::string(1, upperAscii(driveLetter)) + ":\\";
}

}  // namespace pagelet::platform

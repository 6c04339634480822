// Path texts become native paths here, at the system call: drive letters
// through PAGELET_DRIVE_<LETTER>, '\' and '/' both separating, names matched
// without regard to ASCII case as DOS matches them. The environment and the
// current directory, which paths are built on, are here too.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/internal.h"
#include "support/text.h"

namespace pagelet::platform {

namespace {

// The entry of `directory` whose name equals `name` but for ASCII case (or
// exactly), from the run's listing of it; empty when there is none. `listed`
// says whether the directory could be read at all.
std::string findCaseVariant(const std::string& directory, std::string_view name, bool& listed) {
  posix::DirectoryListing scratch;
  int error = 0;
  posix::DirectoryListing* listing = posix::listingOf(directory, scratch, error);
  listed = listing != nullptr;
  return listing == nullptr ? std::string() : std::string(listing->find(name));
}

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
      posix::keepDirectory(parent, std::string_view(absolute).substr(start, end - start), resolved);
      parent = resolved;
    }
    start = end + 1;
  }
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

  std::string base;
  bool driveRelative = false;
  if (hasDriveLetter(text)) {
    // Unset and empty are alike: unmappedDriveVariable names the variable.
    base = environment(std::string("PAGELET_DRIVE_") + upperAscii(text[0]));
    if (base.empty()) {
      result.error = dosError::invalidDrive;
      return result;
    }
    // A mapped drive's current directory is its root: "C:FD" is "C:\FD".
    text.remove_prefix(2);
    driveRelative = true;
  } else if (!text.empty() && isSeparator(text.front())) {
    base = "/";
  }

  // Within a drive, "." and ".." are resolved by name, and the root of the
  // drive has no parent: the path stays inside the mapped directory.
  const std::vector<std::string_view> parts = pathParts(text, driveRelative);

  // The path is built in place, one component after the other: a run
  // resolves a few dozen paths, and a string per component added up.
  std::string current = std::move(base);
  current.reserve(current.size() + text.size() + 16);
  std::size_t parentLength = 0;
  bool searching = true;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const std::string_view part = parts[index];
    const bool onTheWay = index + 1 < parts.size();
    parentLength = current.size();
    appendComponent(current, part);
    if (!searching || part == "." || part == "..") {
      continue;
    }
    // A directory this run has listed answers from its listing, and one it
    // has passed through before from what it found then: with no call to
    // the system at all.
    const std::string_view parent(current.data(), parentLength);
    if (posix::DirectoryListing* listing = posix::keptListing(parent)) {
      const std::string_view found = listing->find(part);
      if (!found.empty()) {
        replaceLastComponent(current, parentLength, found);
      } else {
        searching = false;
        result.parentListed = !onTheWay;
      }
    } else if (const std::string* keptDir = posix::keptDirectory(parent, part)) {
      current = *keptDir;
    } else if (struct stat info{}; lstat(current.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) {
        posix::keepDirectory(std::string(parent), part, current);
      }
      if (!onTheWay && !S_ISLNK(info.st_mode)) {
        result.looked = true;
        result.found = info;
      }
    } else {
      std::string variant;
      bool listed = false;
      if (errno == ENOENT) {
        variant = findCaseVariant(std::string(parent), part, listed);
      }
      if (!variant.empty()) {
        replaceLastComponent(current, parentLength, variant);
      } else {
        searching = false;
        // Missing in every case, by a look and a listing just made: what a
        // stat would say now, so the callers ask no more.
        result.absent = listed && !onTheWay;
        result.parentListed = result.absent;
      }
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

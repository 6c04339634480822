#include "dos/file_search.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "dos/diagnostics.h"
#include "dos/stop_report.h"
#include "platform/platform.h"
#include "support/concat.h"
#include "support/text.h"

namespace pagelet {
namespace {

bool endsInSeparatorOrColon(std::string_view text) {
  return !text.empty() && (text.back() == ':' || platform::isSeparator(text.back()));
}

bool startsWithSeparator(std::string_view text) {
  return !text.empty() && platform::isSeparator(text.front());
}

// What goes between a directory text and a name: the separator the text
// itself uses, so a DOS-form text stays in '\' form and a native one in '/'.
// A text that holds a '\' or starts with a drive letter is DOS form; any other
// takes the system's own separator ('\' on Windows, '/' on POSIX).
char separatorFor(std::string_view directory) {
  if (hasDriveLetter(directory) || directory.find('\\') != std::string_view::npos) {
    return '\\';
  }
  return platform::directorySeparator();
}

// The entries of a list. An empty entry is skipped: joined to a name it would
// name the root of the drive or of the file system, which no user means.
// Where `quotes` holds (PATH on Windows, as cmd reads it), a '"' starts or
// ends a quoted stretch, in which the separator is part of the entry, and
// the quotes themselves are no part of it: "C:\FIDO NET\BGFAX".
std::vector<std::string> listEntries(std::string_view list, char separator, bool quotes) {
  std::vector<std::string> entries;
  entries.reserve(static_cast<std::size_t>(std::count(list.begin(), list.end(), separator)) + 1);
  std::string entry;
  bool quoted = false;
  for (const char c : list) {
    if (quotes && c == '"') {
      quoted = !quoted;
    } else if (c == separator && !quoted) {
      if (!entry.empty()) {
        entries.push_back(std::move(entry));
      }
      entry.clear();
    } else {
      entry += c;
    }
  }
  if (!entry.empty()) {
    entries.push_back(std::move(entry));
  }
  return entries;
}

// A full path composed of a drive (or nothing), a root separator and the
// components; "." and ".." are resolved here, ".." at the root stays there.
std::string normalize(std::string_view composed) {
  std::string drive;
  std::string_view rest = composed;
  if (hasDriveLetter(rest)) {
    drive = std::string{upperAscii(rest[0]), ':'};
    rest.remove_prefix(2);
  }
  // A path keeps the separator its own text uses, so a DOS-form path stays in
  // '\' form and a native one in '/'.
  char separator = platform::directorySeparator();
  for (const char c : rest) {
    if (platform::isSeparator(c)) {
      separator = c;
      break;
    }
  }
  const bool trailing = !rest.empty() && platform::isSeparator(rest.back());

  const std::vector<std::string_view> components = pathParts(rest, true);

  std::string result = drive + separator;
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i != 0) {
      result += separator;
    }
    result += components[i];
  }
  if (trailing && !components.empty()) {
    result += separator;
  }
  return result;
}

}  // namespace

std::string joinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!endsInSeparatorOrColon(directory)) {
    path += separatorFor(directory);
  }
  path += name;
  return path;
}

std::string asDirectoryPrefix(std::string_view directory) {
  return directory.empty() ? std::string() : joinPath(directory, "");
}

std::string searchDirList(std::string_view fileName, std::string_view dirList, char separator,
                          bool quotes) {
  const auto found = [](const std::string& candidate) {
    const platform::EntryKind kind = platform::entryKind(candidate);
    return kind != platform::EntryKind::none && kind != platform::EntryKind::directory;
  };
  std::string candidate(fileName);
  if (found(candidate)) {
    return candidate;
  }
  // A name with a drive of its own is where it says or nowhere: behind a
  // directory, its colon makes a name that DOS holds no file under.
  if (hasDriveLetter(fileName)) {
    return {};
  }
  for (const std::string& entry : listEntries(dirList, separator, quotes)) {
    // Entries are used as written: no case change, no expansion.
    candidate = joinPath(entry, fileName);
    if (found(candidate)) {
      return candidate;
    }
  }
  return {};
}

std::string expandPath(std::string_view path) {
  std::string composed;
  if (hasDriveLetter(path)) {
    const std::string_view rest = path.substr(2);
    if (startsWithSeparator(rest)) {
      composed = std::string(path);
    } else {
      // Relative to that drive's own current directory.
      composed = joinPath(platform::currentDirectoryOfDrive(upperAscii(path[0])), rest);
    }
  } else if (startsWithSeparator(path)) {
    composed = platform::currentDrive() + std::string(path);
  } else {
    composed = joinPath(platform::currentDirectory(), path);
  }
  std::string result = normalize(composed);
  if (platform::upperCasesPaths()) {
    result = upperAscii(result);
  }
  return result;
}

std::string directoryPrefix(std::string_view directory) {
  std::string prefix = expandPath(directory);
  if (!endsInSeparatorOrColon(prefix)) {
    prefix += separatorFor(prefix);
  }
  return prefix;
}

FoundFile findInEnvDirs(std::string_view fileName, const std::string& envName) {
  // PATH is read in the system's own list form; every other list uses ';'.
  const bool path = envName == "PATH";
  const char separator = path ? platform::pathListSeparator() : dirListSeparator;
  FoundFile result;
  result.path = searchDirList(fileName, platform::environment(envName), separator,
                              path && platform::pathListQuotesEntries());
  result.found = !result.path.empty();
  return result;
}

std::string findInEnvDirsOrStop(std::string_view fileName, const std::string& envName,
                                int exitCode) {
  FoundFile found = findInEnvDirs(fileName, envName);
  if (!found.found) {
    const std::string list = platform::environment(envName);
    const char separator = envName == "PATH" ? platform::pathListSeparator() : dirListSeparator;
    StopReport report;
    report.screenChecked = true;
    report.screen = {concat("File '", fileName, "' not found in current directory or path"),
                     concat("defined by ", envName, " environment variable ('", list, "')."), ""};
    report.diagnostic =
        concat(fileName, " not found in the current directory or through ", envName, " (",
               diagnostics::quoted(list), ")", triedOnMappedDrives(fileName, list, separator),
               diagnostics::unmappedDrivesIn(list, separator));
    stopRun(exitCode, report);
  }
  return std::move(found.path);
}

std::string triedOnMappedDrives(std::string_view fileName, std::string_view dirList,
                                char separator) {
  std::string tried;
  for (const std::string& entry : listEntries(dirList, separator, false)) {
    if (!platform::driveMappingOf(entry).variable.empty()) {
      tried += "; tried " + diagnostics::fileName(joinPath(entry, fileName));
    }
  }
  return tried;
}

}  // namespace pagelet

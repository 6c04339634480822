// Finding files: the current directory first, then the directories of a list.
// These searches are shared by start-up, the mailer log and the cover message.
#pragma once

#include <string>
#include <string_view>

namespace pagelet {

inline constexpr char dirListSeparator = ';';

// Directory followed by name, with a separator between them unless the
// directory already ends in one or in ':'.
std::string joinPath(std::string_view directory, std::string_view name);

// The name as given (relative to the current directory), then each list entry
// joined with the name; the first that exists and is not a directory, exactly
// as composed, or empty.
std::string searchDirList(std::string_view fileName, std::string_view dirList,
                          char separator = dirListSeparator);

// The full path: drive and current directory put in front where missing,
// "." and ".." resolved, and a bare drive root ending in a separator.
std::string expandPath(std::string_view path);

// expandPath of the directory, ending in a separator.
std::string directoryPrefix(std::string_view directory);

struct FoundFile {
  bool found = false;
  std::string path;  // empty when not found
};

// searchDirList with the value of an environment variable as the list.
FoundFile findInEnvDirs(std::string_view fileName, const std::string& envName);

// The same, and a failed search prints its three lines (the caller decides
// whether to stop).
FoundFile findInEnvDirsOrReport(std::string_view fileName, const std::string& envName);

// FAXIN.LOG in the current directory or on PATH, else in the /F directories;
// empty when it is found nowhere.
std::string findFaxLog(std::string_view faxLogDirList);

inline constexpr std::string_view faxLogName = "FAXIN.LOG";
inline constexpr std::string_view setupFileName = "SETUP.FD";
inline constexpr std::string_view frontDoorEnv = "FD";

}  // namespace pagelet

// The DOS run-time's file search and path expansion: the current directory
// first, then the directories of a list. Every subsystem finds its files
// through these.
#pragma once

#include <string>
#include <string_view>

namespace pagelet {

inline constexpr char dirListSeparator = ';';

// Directory followed by name, with a separator between them unless the
// directory already ends in one or in ':'. The separator is the one the
// directory text uses: '\' for a text with a '\' or a drive letter, else the
// system's own.
std::string joinPath(std::string_view directory, std::string_view name);

// A directory text as a prefix that a name is put directly behind: the
// separator that joinPath would put is added unless the text already ends in
// one or in ':'. An empty text stays empty: names then go to the current
// directory.
std::string asDirectoryPrefix(std::string_view directory);

// The name as given (relative to the current directory), then each list entry
// that is not empty joined with the name; the first that exists and is not a directory, exactly
// as composed, or empty. With `quotes`, an entry may be quoted in '"' (a
// separator inside the quotes included), as cmd reads PATH on Windows.
std::string searchDirList(std::string_view fileName, std::string_view dirList,
                          char separator = dirListSeparator, bool quotes = false);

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

// For a report of a failed search: "; tried NAME" for each entry of the list
// on a mapped drive, with the host path it was tried as; empty when none is.
std::string triedOnMappedDrives(std::string_view fileName, std::string_view dirList,
                                char separator);

// The path findInEnvDirs finds; where it finds none, the run ends with
// `exitCode` after the search's three lines on the screen and the places
// tried on standard error.
std::string findInEnvDirsOrStop(std::string_view fileName, const std::string& envName,
                                int exitCode);

}  // namespace pagelet

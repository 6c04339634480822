// One more line, on standard error, where a message on standard output names
// no file or no reason: "pagelet: " and what failed, on which file or after
// looking where, and why. Standard output keeps its bytes; exit codes stay.
#pragma once

#include <string>
#include <string_view>

namespace pagelet::diagnostics {

// A name for a line of its own: in single quotes, each control byte written as
// an escape (\r, \n, \t, \x1b), so that a name taken from a file or the
// environment can neither split the line nor reach the terminal as a control
// sequence. Any other byte stays, '\' included: DOS paths are full of them.
std::string quoted(std::string_view name);

// A file's name for a line: quoted, and where its drive letter is mapped to a
// host directory, the host path that was tried and whether the mapped
// directory exists, for the mapping that is set but wrong.
std::string fileName(std::string_view path);

// Writes "pagelet: " and the text. A failure to write it is ignored: the run
// is reporting another failure already.
void line(std::string_view text);

// Why an operation on `path` failed: the words for the DOS error code, that
// its disk is full where the system said so, and for a drive letter that is
// not mapped, the variable to set.
std::string reason(int code, std::string_view path);

// The hint for the unmapped drives among the entries of a directory list
// (empty when there is none), to follow a report of a failed search.
std::string unmappedDrivesIn(std::string_view list, char separator);

// A line for each PAGELET_DRIVE_<LETTER> whose value ends in a blank: the
// value is taken as it is, blank and all, as the directory's name, which is
// seldom what a `set` line with a blank before its end meant.
void warnAboutDriveMappings();

// For a failure that standard output reports with its file and code: a line
// naming the file when the system said its disk (or quota) is full, which
// the DOS code ("General failure", "Write fault") does not say.
void explainFullDisk(int code, std::string_view path);

// For a failure that standard output reports with its file and code: a line
// only when the drive letter is not mapped, or mapped to what is no
// directory or no full path, the mistakes the DOS name alone cannot show.
void explainDriveMapping(int code, std::string_view path);

}  // namespace pagelet::diagnostics

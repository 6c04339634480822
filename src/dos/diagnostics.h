// One more line, on standard error, where a message on standard output names
// no file or no reason: "pagelet: " and what failed, on which file or after
// looking where, and why. Standard output keeps its bytes; exit codes stay.
#pragma once

#include <string>
#include <string_view>

namespace pagelet::diagnostics {

// Writes "pagelet: " and the text. A failure to write it is ignored: the run
// is reporting another failure already.
void line(std::string_view text);

// Why an operation on `path` failed: the words for the DOS error code, and
// for a drive letter that is not mapped, the variable to set.
std::string reason(int code, std::string_view path);

// The hint for the unmapped drives among the entries of a directory list
// (empty when there is none), to follow a report of a failed search.
std::string unmappedDrivesIn(std::string_view list, char separator);

// For a failure that standard output reports with its file and code: a line
// only when the code comes from a drive letter that is not mapped.
void explainUnmappedDrive(int code, std::string_view path);

}  // namespace pagelet::diagnostics

// The fax receiver's log: its newest line cut into the fax record.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/fax_record.h"
#include "support/start_date.h"

namespace pagelet {

// The last line of a log's content: lines end at CR LF, a lone CR or a lone
// LF; a Ctrl-Z ends the content; a line is cut to 255 characters. A log with
// no line gives the empty line.
std::string lastLogLine(std::string_view content);

// Cuts one log line into the fax record; the weekday and year come from the run.
FaxRecord parseFaxLine(std::string_view line, const StartDate& startDate);

// The log is read in blocks of this size, to its first Ctrl-Z, and its last
// line is then found by looking back from there: memory stays flat in the
// log's size, and the bytes are looked at by memchr, not one by one.
inline constexpr std::size_t faxLogBlockSize = std::size_t{128} * 1024;

// Reads the log at its full path and parses its last line. Ends the run with
// 4 when it cannot be opened, 6 when it cannot be closed, an I/O stop when a
// read fails.
FaxRecord readFaxLog(const std::string& path, const StartDate& startDate);

}  // namespace pagelet

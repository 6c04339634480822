// The fax receiver's log: its newest fax line cut into the fax record.
//
// Lines end as faxlog/log_lines.h says: a lone CR in a remote ID can neither
// end the fax's line nor start a line of its own, and a Ctrl-Z in one hides
// nothing. The log is read from its end: a run costs what the newest lines
// cost, not what the log's size does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "faxlog/fax_line.h"
#include "faxlog/log_lines.h"
#include "support/fax_record.h"

namespace pagelet {

// A line newer than the fax that is no fax line.
struct SkippedLine {
  std::size_t fromEnd = 0;  // 1 for the last line of the log
  std::string text;         // cut to 255 characters
  LineFault fault = LineFault::none;
};

// The newest fax line of a log and the lines after it that are none.
struct NewestFaxLine {
  std::optional<std::string> line;  // none: the log holds no fax line
  std::uint64_t end = 0;            // just after that line
  std::vector<SkippedLine> skipped;
};

// Lines are cut to 255 characters; the rest of a longer one is not read.
NewestFaxLine newestFaxLine(std::string_view content);

// A warning on standard error for each line skipped (ten at most, then how
// many more).
void warnSkippedLines(const std::vector<SkippedLine>& lines, const std::string& path);

// Reads the log at its full path and parses its newest fax line, with a
// warning on standard error for each newer line skipped. Ends the run with 4
// when it cannot be opened or holds no fax line, 6 when it cannot be closed,
// an I/O stop when a read fails.
FaxRecord readFaxLog(const std::string& path);

// The newest fax line of the log at `path`, with no word on the screen: none
// where it cannot be read or holds none. For a run that checks a log again.
std::optional<std::string> newestFaxLineQuietly(const std::string& path);

// The newest fax line of the log at `path` and the lines after it, with no
// warning; the opening and closing checked as readFaxLog checks them.
NewestFaxLine readNewestFaxLine(const std::string& path);

// The same reading and the same lines, for a run that goes on without a fax
// (a dry run): none where readFaxLog would have ended the run with 4.
std::optional<FaxRecord> readFaxLogOrReport(const std::string& path);

}  // namespace pagelet

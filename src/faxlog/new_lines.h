// The lines a run has to announce: those of a log after the place the runs
// before it left off, found from what they knew of it. Read from the end and
// only as far back as that place, so that a run costs what its new lines
// cost, not what the log's size does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "faxlog/fax_log.h"
#include "faxlog/log_lines.h"

namespace pagelet {

// What the runs before knew of a log.
struct KnownPlace {
  bool seeded = false;                      // false: no run has read this log yet
  std::uint64_t offset = 0;                 // just after the newest announced line
  std::string line;                         // that line
  std::vector<std::uint64_t> fingerprints;  // of lines before it, newest first
};

// How the place the new lines follow was found.
enum class ResumedAt {
  position,      // the line at the known offset is still the known line
  knownLine,     // the log changed there; the newest line known from before
  announcedFax,  // a first run: the newest fax line whose fax was announced
  newestFax,     // a first run that knows none: just before the newest fax line
  nothingKnown,  // no line of the log was known: every line is new
};

// How many fax lines a first run looks back for one whose fax was announced:
// as many as the history's newest records a run compares.
inline constexpr std::size_t firstRunLookBack = 100;
// How many lines before a new place are kept as known, for a log changed later.
inline constexpr std::size_t knownLinesKept = 48;

struct NewLines {
  ResumedAt from = ResumedAt::position;
  std::uint64_t after = 0;  // where the new lines begin
  std::string lineBefore;   // the line that ends at `after`; empty at the start
  // Fingerprints of the lines before that one, newest first: only where the
  // place was found anew (not `position`).
  std::vector<std::uint64_t> fingerprintsBefore;
  // The whole lines after `after`, oldest first, up to and with the last fax
  // line allowed: fax lines and lines that are none alike.
  std::vector<LogLine> lines;
  std::vector<SkippedLine> skipped;  // those that are no fax lines, newest first
  std::size_t faxes = 0;             // fax lines among `lines`
  std::size_t faxesWaiting = 0;      // fax lines past the limit, left for the next run
  bool unendedLine = false;          // the log ends in a line with no line end yet
  bool anyFax = true;                // false: the log holds no fax line at all
};

// Whether a fax line is one whose fax a run announced (a first run's test).
using AnnouncedBefore = std::function<bool(std::string_view line)>;

// The new lines of a log held in memory; at most `faxLimit` fax lines.
NewLines newLinesOf(std::string_view content, const KnownPlace& known,
                    const AnnouncedBefore& announcedBefore, std::size_t faxLimit);

// The new lines of the log at `path`. Where it cannot be opened: with
// `report`, "Error (otf)" and the reason are shown; none either way. A failed
// read is an I/O stop; a failed close ends the run with 6.
std::optional<NewLines> readNewLines(const std::string& path, const KnownPlace& known,
                                     const AnnouncedBefore& announcedBefore, std::size_t faxLimit,
                                     bool report);

}  // namespace pagelet

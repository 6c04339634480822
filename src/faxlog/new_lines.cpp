#include "faxlog/new_lines.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "dos/text_file.h"
#include "faxlog/fax_line.h"
#include "support/run_stop.h"

namespace pagelet {
namespace {

// Whether the line that ends at `offset` is still `line`: then the log grew
// only behind it, and what follows is new. Offset 0 with no line is the
// start of a log that held nothing whole.
template <class Source>
bool stillAt(Source& source, std::uint64_t textEnd, std::uint64_t offset, const std::string& line) {
  if (offset == 0) {
    return line.empty();
  }
  if (offset > textEnd || source.window(offset - 1, offset).front() != '\n') {
    return false;
  }
  return endedLineText(source, lineStartBefore(source, offset - 1), offset - 1) == line;
}

// The lines before a new place, so that a later run knows them again.
template <class Source>
void keepLinesBefore(LinesFromEnd<Source>& lines, NewLines& found) {
  std::optional<LogLine> line;
  while (found.fingerprintsBefore.size() < knownLinesKept && (line = lines.previous())) {
    found.fingerprintsBefore.push_back(lineFingerprint(line->text));
  }
}

// A first run that knows no line: the new lines begin with the newest fax.
template <class Source>
void placeBeforeNewestFax(Source& source, const LogLine& newestFax, NewLines& found) {
  found.from = ResumedAt::newestFax;
  found.after = newestFax.start;
  LinesFromEnd<Source> lines(source);
  std::optional<LogLine> line;
  while ((line = lines.previous()) && line->start >= newestFax.start) {
  }
  if (line) {
    found.lineBefore = std::move(line->text);
    keepLinesBefore(lines, found);
  }
}

// The new place, found by looking back from the end: the newest known line
// (a seeded log) or the newest fax line announced before (a first run).
template <class Source>
void findPlaceFromEnd(Source& source, const KnownPlace& known,
                      const AnnouncedBefore& announcedBefore, NewLines& found) {
  std::unordered_set<std::uint64_t> knownLines(known.fingerprints.begin(),
                                               known.fingerprints.end());
  if (known.seeded) {
    knownLines.insert(lineFingerprint(known.line));
  }
  LinesFromEnd<Source> lines(source);
  std::optional<LogLine> newestFax;
  std::size_t faxesLookedAt = 0;
  std::optional<LogLine> line;
  while ((line = lines.previous())) {
    if (!line->whole) {
      continue;  // still being written: newer than any place
    }
    if (known.seeded) {
      if (knownLines.contains(lineFingerprint(line->text))) {
        found.from = ResumedAt::knownLine;
        break;
      }
      continue;
    }
    if (faxLineFault(line->text) != LineFault::none) {
      continue;
    }
    if (announcedBefore(line->text)) {
      found.from = ResumedAt::announcedFax;
      break;
    }
    if (!newestFax) {
      newestFax = line;
    }
    if (++faxesLookedAt == firstRunLookBack) {
      line.reset();
      break;
    }
  }
  if (line) {
    found.after = line->end;
    found.lineBefore = std::move(line->text);
    keepLinesBefore(lines, found);
  } else if (known.seeded) {
    found.from = ResumedAt::nothingKnown;
  } else if (newestFax) {
    placeBeforeNewestFax(source, *newestFax, found);
  } else {
    found.from = ResumedAt::newestFax;
    found.anyFax = false;
  }
}

template <class Source>
NewLines newLinesIn(Source& source, const KnownPlace& known, const AnnouncedBefore& announcedBefore,
                    std::size_t faxLimit) {
  NewLines found;
  const std::uint64_t textEnd = textEndOf(source);
  if (known.seeded && stillAt(source, textEnd, known.offset, known.line)) {
    found.from = ResumedAt::position;
    found.after = known.offset;
    found.lineBefore = known.line;
  } else {
    findPlaceFromEnd(source, known, announcedBefore, found);
  }
  // Forward from the place: the faxes allowed and the lines among them.
  LinesForward<Source> forward(source, found.after);
  std::vector<LogLine> rest;  // since the last fax taken
  std::size_t pastLimit = 0;  // whole lines after the last fax allowed
  std::optional<LogLine> line;
  while ((line = forward.next())) {
    if (!line->whole) {
      found.unendedLine = true;
      break;
    }
    const bool fax = faxLineFault(line->text) == LineFault::none;
    if (found.faxes == faxLimit) {
      found.faxesWaiting += fax ? 1 : 0;
      ++pastLimit;
      continue;
    }
    if (fax) {
      ++found.faxes;
      found.lines.insert(found.lines.end(), std::make_move_iterator(rest.begin()),
                         std::make_move_iterator(rest.end()));
      rest.clear();
      found.lines.push_back(std::move(*line));
    } else {
      rest.push_back(std::move(*line));
    }
  }
  // Lines that are none after the last fax are passed over with it, so that
  // each is warned about once; past the limit they wait with the faxes.
  if (found.faxesWaiting == 0) {
    found.lines.insert(found.lines.end(), std::make_move_iterator(rest.begin()),
                       std::make_move_iterator(rest.end()));
  } else {
    pastLimit += rest.size();
  }
  // Counted from the end as the log stands, newest first.
  std::size_t fromEnd = pastLimit + (found.unendedLine ? 1 : 0);
  for (auto it = found.lines.rbegin(); it != found.lines.rend(); ++it) {
    ++fromEnd;
    if (const LineFault fault = faxLineFault(it->text); fault != LineFault::none) {
      found.skipped.push_back(SkippedLine{fromEnd, it->text, fault});
    }
  }
  return found;
}

}  // namespace

NewLines newLinesOf(std::string_view content, const KnownPlace& known,
                    const AnnouncedBefore& announcedBefore, std::size_t faxLimit) {
  MemorySource source(content);
  return newLinesIn(source, known, announcedBefore, faxLimit);
}

std::optional<NewLines> readNewLines(const std::string& path, const KnownPlace& known,
                                     const AnnouncedBefore& announcedBefore, std::size_t faxLimit,
                                     bool report) {
  platform::File file;
  if (report) {
    if (!openTextFileOrReport(file, path)) {
      return std::nullopt;
    }
  } else if (file.open(path, platform::OpenMode::read) != 0) {
    return std::nullopt;
  }
  std::optional<NewLines> found;
  {
    FileSource source(file, path);
    found = newLinesIn(source, known, announcedBefore, faxLimit);
  }
  closeTextFile(file, path);
  return found;
}

}  // namespace pagelet

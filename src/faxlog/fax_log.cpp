#include "faxlog/fax_log.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "dos/diagnostics.h"
#include "dos/text_file.h"
#include "platform/platform.h"
#include "support/exit_codes.h"
#include "support/run_stop.h"
#include "support/text.h"

namespace pagelet {
namespace {

// Looks back from the newest line to the first fax line; what lies between is
// skipped. A log whose newest lines are damaged still gives its fax.
template <class Source>
NewestFaxLine newestOf(Source& source) {
  NewestFaxLine found;
  LinesFromEnd<Source> lines(source);
  for (std::size_t fromEnd = 1;; ++fromEnd) {
    std::optional<LogLine> line = lines.previous();
    if (!line) {
      break;
    }
    const LineFault fault = faxLineFault(line->text);
    if (fault == LineFault::none) {
      found.line = std::move(line->text);
      found.end = line->end;
      break;
    }
    found.skipped.push_back(SkippedLine{fromEnd, std::move(line->text), fault});
  }
  return found;
}

// Enough lines to show what went wrong at the log's end; a log of nothing
// else does not flood standard error.
constexpr std::size_t skippedLinesShown = 10;
// Enough of a skipped line to recognize it.
constexpr std::size_t skippedTextShown = 80;

}  // namespace

void warnSkippedLines(const std::vector<SkippedLine>& lines, const std::string& path) {
  const std::size_t shown = std::min(lines.size(), skippedLinesShown);
  for (std::size_t i = 0; i < shown; ++i) {
    const SkippedLine& skipped = lines[i];
    const std::string which = skipped.fromEnd == 1
                                  ? std::string("the last line")
                                  : "line " + std::to_string(skipped.fromEnd) + " from the end";
    diagnostics::line("skipped " + which + " of " + diagnostics::fileName(path) + " (" +
                      std::string(faultText(skipped.fault)) +
                      "): " + diagnostics::quoted(cut(skipped.text, skippedTextShown)));
  }
  if (lines.size() > shown) {
    diagnostics::line("skipped " + std::to_string(lines.size() - shown) + " more lines of " +
                      diagnostics::fileName(path) + " that are no fax lines");
  }
}

namespace {

// The newest fax line of the open log, read backwards through one block.
NewestFaxLine newestOfFile(platform::File& file, const std::string& path) {
  FileSource source(file, path);
  return newestOf(source);
}

}  // namespace

NewestFaxLine newestFaxLine(std::string_view content) {
  MemorySource source(content);
  return newestOf(source);
}

std::optional<FaxRecord> readFaxLogOrReport(const std::string& path) {
  platform::File file;
  if (!openTextFileOrReport(file, path)) {
    return std::nullopt;
  }
  const NewestFaxLine found = newestOfFile(file, path);
  closeTextFile(file, path);
  warnSkippedLines(found.skipped, path);
  if (!found.line) {
    // Announcing an empty or blank log would make a phantom fax.
    diagnostics::line("no fax to announce: " + diagnostics::fileName(path) + " holds no fax line");
    return std::nullopt;
  }
  return parseFaxLine(*found.line);
}

std::optional<std::string> newestFaxLineQuietly(const std::string& path) {
  platform::File file;
  if (file.open(path, platform::OpenMode::read) != 0) {
    return std::nullopt;
  }
  const NewestFaxLine found = newestOfFile(file, path);
  ioCheck(file.close(), path);
  return found.line;
}

NewestFaxLine readNewestFaxLine(const std::string& path) {
  platform::File file;
  openTextFile(file, path);
  NewestFaxLine found = newestOfFile(file, path);
  closeTextFile(file, path);
  return found;
}

FaxRecord readFaxLog(const std::string& path) {
  std::optional<FaxRecord> fax = readFaxLogOrReport(path);
  if (!fax) {
    endRun(exitNoFax);
  }
  return *fax;
}

}  // namespace pagelet

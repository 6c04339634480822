#include "faxlog/fax_log.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "dos/text_file.h"
#include "platform/platform.h"
#include "support/run_stop.h"
#include "support/text.h"

namespace pagelet {
namespace {

constexpr char ctrlZ = '\x1A';

// Follows the log's lines as its bytes come in and keeps only the last one.
// CR LF, a lone CR and a lone LF each end a line: a lone CR or LF inside a
// field must not start a line of its own in what is written from the fields.
class LastLineScanner {
 public:
  // Returns false once a Ctrl-Z has ended the content.
  bool feed(std::string_view bytes) {
    for (const char c : bytes) {
      if (c == ctrlZ) {
        ended_ = true;
        return false;
      }
      const bool lfOfCrLf = afterCr_ && c == '\n';
      afterCr_ = false;
      if (lfOfCrLf) {
        continue;
      }
      if (c == '\r' || c == '\n') {
        endLine();
        afterCr_ = c == '\r';
        continue;
      }
      inLine_ = true;
      // The rest of an over-long line is skipped; the cut itself is made in endLine.
      if (current_.size() <= maxTextLength) {
        current_.push_back(c);
      }
    }
    return true;
  }

  bool ended() const { return ended_; }

  // A last line without a line end counts; a log with no line gives the empty line.
  std::string finish() {
    if (inLine_) {
      endLine();
    }
    return last_;
  }

 private:
  void endLine() {
    last_ = cut(current_, maxTextLength);
    current_.clear();
    inLine_ = false;
  }

  std::string current_;
  std::string last_;
  bool inLine_ = false;
  bool afterCr_ = false;
  bool ended_ = false;
};

// The characters of columns first..first+width-1 (from 1), as many as the line has.
std::string columns(std::string_view line, std::size_t first, std::size_t width) {
  if (line.size() < first) {
    return {};
  }
  return std::string(line.substr(first - 1, width));
}

// A number column: leading blanks, then a decimal whole number, optionally
// signed, that reaches the end of the column; anything else is 0. That is
// textToInt's reading without its '$' hexadecimal.
std::int16_t columnNumber(std::string_view text) {
  return text.find('$') == std::string_view::npos ? textToInt(text) : std::int16_t{0};
}

std::string_view dayName(int dayOfWeek) {
  return dayOfWeek >= 0 && dayOfWeek < static_cast<int>(dayNames.size())
             ? dayNames[static_cast<std::size_t>(dayOfWeek)]
             : std::string_view("???");
}

}  // namespace

std::string lastLogLine(std::string_view content) {
  LastLineScanner scanner;
  scanner.feed(content);
  return scanner.finish();
}

FaxRecord parseFaxLine(std::string_view line, const StartDate& startDate) {
  FaxRecord fax;
  const std::string dayColumns = columns(line, 4, 2);
  fax.month = columnNumber(columns(line, 1, 2));
  fax.day = columnNumber(dayColumns);
  fax.hour = columnNumber(columns(line, 7, 2));
  fax.minute = columnNumber(columns(line, 10, 2));
  fax.durationMinutes = columns(line, 13, 2);
  fax.durationSeconds = columns(line, 16, 2);
  fax.sizeText = columns(line, 18, 8);
  fax.speed = columns(line, 27, 5);
  fax.faxFile = columns(line, 33, 11);
  fax.remoteId = columns(line, 46, 20);
  fax.pages = columns(line, 68, 2);
  fax.status = columns(line, 72, 8);

  // The log holds no year, and its weekday is not kept: both come from the run.
  // The year's last two digits (1994 gives 94, 2005 gives 05).
  const std::string year = twoDigits(static_cast<std::uint16_t>(startDate.year % 100U));
  fax.dateLine = cut(std::string(dayName(startDate.dayOfWeek)) + " " + dayColumns + " " +
                         std::string(monthName(fax.month)) + " " + year + ", Pagewatch+ " +
                         std::string(versionText),
                     maxTextLength);
  return fax;
}

FaxRecord readFaxLog(const std::string& path, const StartDate& startDate) {
  platform::File file;
  openTextFile(file, path);
  LastLineScanner scanner;
  std::array<std::uint8_t, 4096> buffer{};
  // Reading stops at the end of the file or at a Ctrl-Z, whichever comes first.
  while (!scanner.ended()) {
    std::size_t got = 0;
    ioCheck(file.read(buffer, got), path);
    if (got == 0) {
      break;
    }
    scanner.feed(std::string_view(reinterpret_cast<const char*>(buffer.data()), got));
  }
  closeTextFile(file);
  return parseFaxLine(scanner.finish(), startDate);
}

}  // namespace pagelet

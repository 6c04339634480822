#include "mailer/mailer_log.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "dos/console.h"
#include "dos/diagnostics.h"
#include "dos/dos_error_text.h"
#include "dos/file_lock.h"
#include "dos/file_search.h"
#include "dos/stop_report.h"
#include "mailer/setup_record.h"
#include "platform/platform.h"
#include "support/calendar_names.h"
#include "support/concat.h"
#include "support/exit_codes.h"
#include "support/run_stop.h"
#include "support/text.h"
#include "support/version.h"

namespace pagelet {
namespace {

constexpr std::string_view crlf = "\r\n";

std::string timeStamp(const FaxRecord& fax) {
  return twoDigits(static_cast<std::uint16_t>(fax.hour)) + "." +
         twoDigits(static_cast<std::uint16_t>(fax.minute)) + ".00  ";
}

// "Fri 15 Oct 94, Pagewatch+ 2.50GA": the run's weekday, the fax's day
// columns as they stand (" 5" keeps its blank), its month, the run's year.
std::string heading(const FaxRecord& fax, const StartDate& startDate) {
  const std::string year = twoDigits(static_cast<std::uint16_t>(startDate.year % 100U));
  return cut(std::string(dayName(startDate.dayOfWeek)) + " " + fax.dayColumns + " " +
                 std::string(monthName(fax.month)) + " " + year + ", Pagewatch+ " +
                 std::string(versionText),
             maxTextLength);
}

}  // namespace

std::string mailerLogEntry(const FaxRecord& fax, const StartDate& startDate) {
  // Only the received text is squeezed; the blanks after the time stay.
  const std::string received = squeezeSpaces("FAX: Received " + fax.pages + " page(s) at " +
                                             fax.speed + " bps (ID: " + fax.remoteId + ")");
  std::string entry;
  entry += crlf;
  entry += "----------  " + heading(fax, startDate);
  entry += crlf;
  entry += "+ " + timeStamp(fax) + received;
  entry += crlf;
  entry += "* " + timeStamp(fax) + "FAX: Size " + groupThousands(fax.sizeText) + " bytes";
  entry += crlf;
  return entry;
}

MailerLogTarget findMailerLog(const SetupRecord& setup, const std::string& setupPath) {
  const std::string& logPath = setup.logFilePath();
  if (logPath.empty()) {
    // The I/O stop that follows names no file at all.
    diagnostics::line(diagnostics::fileName(setupPath) + " names no log file");
  }
  const FoundFile found = findInEnvDirs(logPath, std::string(frontDoorEnv));
  return found.found ? MailerLogTarget{found.path, true} : MailerLogTarget{logPath, false};
}

void openMailerLog(platform::File& file, const MailerLogTarget& target, bool lookOnly) {
  if (target.exists) {
    const platform::OpenMode mode =
        lookOnly ? platform::OpenMode::readAsIfWriting : platform::OpenMode::append;
    if (const int code = file.open(target.path, mode); code != 0) {
      // A FIFO or a device there (refused by the opening without being
      // opened) is no log that is merely locked or read-only.
      if (platform::entryKind(target.path) == platform::EntryKind::other) {
        ioStop(platform::dosError::accessDenied, target.path);
      }
      // The screen's line, blinking, names no file; standard error's does.
      StopReport report;
      report.colour = console::lightRed | console::blink;
      report.screen = {
          "", concat("Error \xCD\xCD\x10 ", dosErrorText(code), " with FrontDoor LogFile")};
      report.diagnostic = concat("cannot open the mailer log ", diagnostics::fileName(target.path),
                                 " for appending: ", diagnostics::reason(code, target.path));
      stopRun(exitCannotOpenMailerLog, report);
    }
    if (lookOnly) {
      return;
    }
  } else {
    // Created under the path as given. Another task may create it at the same
    // moment: its entry is appended to, never emptied away.
    ioCheck(file.open(target.path, platform::OpenMode::appendOrCreate), target.path);
  }
  // The lock keeps other runs out while the entry is written where the
  // system's append is no single step (a network share, Wine), so no two
  // entries take one place.
  lockOrStop(file, target.path);
}

void writeMailerLogEntry(const std::string& entry, const MailerLogTarget& target,
                         platform::File& file) {
  // A log that was missing at the check is created now. Another run that
  // created it since did so under the same path, the first place the
  // search looks: the creation then opens that one.
  if (!file.isOpen()) {
    openMailerLog(file, target);
  }
  // One write for the whole entry, so that entries of tasks logging at the
  // same moment do not interleave; one that fails part way is taken back.
  ioCheck(file.append(std::span(reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size())),
          target.path);
  // On the disk before the run notes it as made.
  ioCheck(file.flush(), target.path);
  ioCheck(file.close(), target.path);
}

bool mailerLogTailHolds(const std::string& path, const std::string& entry) {
  platform::File file;
  ioCheck(file.open(path, platform::OpenMode::read), path);
  std::uint64_t length = 0;
  ioCheck(file.size(length), path);
  const std::uint64_t from = length > mailerLogTailBytes ? length - mailerLogTailBytes : 0;
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(length - from));
  ioCheck(file.seek(from), path);
  ioCheck(file.readExactly(tail), path);
  ioCheck(file.close(), path);
  const std::string_view text(reinterpret_cast<const char*>(tail.data()), tail.size());
  return text.find(entry) != std::string_view::npos;
}

}  // namespace pagelet

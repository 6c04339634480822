/*
 * Prints what a run would do without doing it, in two stages: first the located files with the
 * duplicate verdict, later the outputs, once they have been composed and planned. Both stages only
 * format values handed to them and ask the platform where a DOS path lies on the host; nothing is
 * kept between the calls. Texts taken from the fax go through visible() on their way to the
 * console, directly or inside quoted() and quotedLines(), and a new line of output has to keep to
 * that.
 */
#include "app/dry_run_report.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/console.h"
#include "dos/file_search.h"
#include "faxlog/fax_log_search.h"
#include "mailer/last_call.h"
#include "mailer/mailer_log.h"
#include "netmail/cover_message.h"
#include "platform/platform.h"
#include "support/concat.h"
#include "support/text.h"
#include "support/version.h"

namespace pagelet {
namespace {

// Texts a remote station controls reach the screen with their control
// bytes shown, not obeyed: ^A for 0x01, ^[ for an escape.
std::string visible(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    // A plain char may be signed: 0xE4 would then be negative, count as below 0x20 and be shown as
    // a control byte. Through unsigned char, bytes from 0x80 up pass unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
      shown += '^';
      shown += static_cast<char>(byte + 0x40);
    } else if (byte == 0x7F) {
      // Adding 0x40 to 0x7F would give 0xBF, which is no ASCII character, so it needs a branch of
      // its own.
      shown += "^?";
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string quoted(std::string_view text) {
  return concat('"', visible(text), '"');
}

// "C:\FD\INBOUND.HIS", and where the host keeps it.
std::string withHostPath(const std::string& path) {
  const std::string host = platform::hostPath(path);
  return host.empty() || host == path ? visible(path) : visible(path) + " = " + visible(host);
}

void fileLine(std::string_view role, const std::string& path, bool created,
              std::size_t recordSize) {
  std::string text = "  " + std::string(role) + ": " + withHostPath(path);
  if (created) {
    text += " (missing: created with one record of " + std::to_string(recordSize) + " zero bytes)";
  }
  console::line(text);
}

// The lines of a text, each after a margin; `ends` are the line ends it uses.
void quotedLines(std::string_view text, std::string_view ends) {
  while (!text.empty()) {
    // Where no line end follows, find_first_of gives npos and min() turns that into the rest of
    // the text. "A", CR LF, CR LF, "B" comes out as A, an empty line and B; a line end at the very
    // end adds no empty line.
    const std::size_t end = std::min(text.find_first_of(ends), text.size());
    console::line("    | " + visible(text.substr(0, end)));
    text.remove_prefix(end);
    // CR LF is one line end.
    if (text.starts_with("\r\n") && ends.find('\n') != std::string_view::npos) {
      // Where CR alone ends a line, an LF behind it stays in the text and shows as ^J at the start
      // of the next line.
      text.remove_prefix(2);
    } else if (!text.empty()) {
      text.remove_prefix(1);
    }
  }
}

std::string dateAndTime(const HistoryRecord& record) {
  return std::to_string(record.year()) + "-" +
         twoDigits(static_cast<std::uint16_t>(record.month())) + "-" +
         twoDigits(static_cast<std::uint16_t>(record.day())) + " " +
         twoDigits(static_cast<std::uint16_t>(record.hour())) + ":" +
         twoDigits(static_cast<std::uint16_t>(record.minute()));
}

void reportHistory(const LocatedFiles& files, const HistoryRecord& fresh) {
  console::line("Inbound history (/I): one record appended to " + visible(files.historyPath) + ":");
  console::line("    date " + dateAndTime(fresh) + ", summary " + quoted(fresh.callSummary()) +
                ", remote ID " + quoted(fresh.remoteId()));
  console::line("    task " + std::to_string(fresh.taskNumber()) + ", duration " +
                std::to_string(fresh.duration()) + " s, size " + std::to_string(fresh.size()) +
                " bytes");
}

void reportMailerLog(const MailerLogTarget& target, const std::string& entry) {
  console::line("Mailer log (/L): " + std::string(target.exists ? "appended to " : "created as ") +
                withHostPath(target.path) + ":");
  quotedLines(entry, "\r\n");
}

void reportMessage(const OutputPlan& plan, const CoverMessage& message) {
  // plan.setup must hold a value here. Directory, number and extension are joined as they stand,
  // so the directory has to bring its own separator.
  const std::string netmailDir = netmailDirectory(*plan.setup);
  const std::string path = netmailDir + wordToText(plan.message.number) + plan.message.extension;
  console::line("Cover message (/M): filed as " + withHostPath(path) + ", written first as " +
                visible(workFilePath(netmailDir)) + ":");
  console::line("    from " + quoted(message.from) + " to " + quoted(message.to) + " at " +
                addressText(message.address) + ", private, local, file attached");
  console::line("    subject " + quoted(message.subject) + ", date " + quoted(message.date));
  quotedLines(message.text, "\r");
}

void reportLastCall(const LocatedFiles& files, const LastCallFields& fields,
                    const HistoryRecord& fresh) {
  console::line("Last call (/C): bytes 0 to 83 of " + withHostPath(files.lastCallPath) + ":");
  // The date in brackets comes from the history record and is not decoded from callTime.
  console::line("    summary " + quoted(fields.callSummary) + ", remote ID " +
                quoted(fields.remoteId) + ", call time " + std::to_string(fields.callTime) + " (" +
                dateAndTime(fresh) + ")");
}

}  // namespace

void reportFilesAndVerdict(const RunValues& run, const LocatedFiles& files, const FaxRecord& fax,
                           bool historyHoldsAny, bool duplicate) {
  console::line("Dry run: what the run would do; nothing is written, created, renamed or erased.");
  fileLine(faxLogName, faxLogToErase(run.options), false, 0);
  if (files.exampleFax) {
    console::line("  no fax to read: what follows uses an example fax, " +
                  quoted(trimBlanks(fax.remoteId)) + " at 00:00 today");
  }
  fileLine(setupFileName, files.setupPath, false, 0);
  fileLine("inbound history", files.historyPath, files.historyCreated, historyRecordSize);
  fileLine("last call", files.lastCallPath, files.lastCallCreated, lastCallRecordSize);
  // The order of the tests counts: a skipped check wins over `duplicate`, which is then not looked
  // at, and an empty history is told from one holding another fax only after no duplicate was
  // found.
  std::string verdict;
  if (run.options.skipDuplicateCheck) {
    verdict = "not made (/\\)";
  } else if (duplicate) {
    verdict =
        "the history holds this fax already: refused as a duplicate (exit code 10), once "
        "every output is checked";
  } else if (!historyHoldsAny) {
    verdict = "the history holds no fax yet: announced";
  } else {
    verdict = "the history's newest records hold another fax: announced";
  }
  console::line("Duplicate check: " + verdict);
}

void reportOutputs(const RunValues& run, const LocatedFiles& files,
                   const Announcement& announcement, const OutputPlan& plan) {
  const OptionSettings& options = run.options;
  if (options.beepWhenDone) {
    console::line("Beep (/B): 800 Hz for 150 ms, then 600 Hz for 100 ms");
  }
  if (options.addToInboundHistory) {
    reportHistory(files, announcement.history);
  }
  // The log entry and the message depend on what was planned and composed, not on the option
  // letters.
  if (plan.mailerLog) {
    reportMailerLog(*plan.mailerLog, announcement.mailerLogEntry);
  }
  if (announcement.message) {
    reportMessage(plan, *announcement.message);
  }
  if (options.deleteFaxLog) {
    console::line("Fax log (/D): " + withHostPath(plan.faxLogToErase) + " erased");
  }
  if (options.updateLastCall) {
    reportLastCall(files, announcement.lastCall, announcement.history);
  }
  // /B is not part of this test, since a beep changes no file: with /B alone both the beep line
  // and this one appear.
  if (!options.addToInboundHistory && !options.addToMailerLog && !options.writeNetmail &&
      !options.deleteFaxLog && !options.updateLastCall) {
    console::line("No output asked for: no file would change.");
  }
}

}  // namespace pagelet

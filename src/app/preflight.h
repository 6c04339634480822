// The checks before the first write: every output the options ask for is
// made sure of first, so that a run that cannot finish changes nothing and a
// retry after mending the cause is no duplicate.
#pragma once

#include <optional>
#include <string>

#include "app/locate_files.h"
#include "app/run_values.h"
#include "mailer/mailer_log.h"
#include "mailer/setup_record.h"
#include "netmail/cover_message.h"
#include "netmail/message_numbering.h"
#include "netmail/msgid_serial.h"
#include "platform/platform.h"

namespace pagelet {

// What the checks found out and the files they opened, held for the
// writers (and for a dry run's report).
struct OutputPlan {
  std::optional<MailerLogTarget> mailerLog;    // /L
  platform::File mailerLogFile;                // /L: a log that exists, opened and locked
  std::optional<SetupRecord> setup;            // /L or /M: read once for the run
  std::optional<WorkFile> workFile;            // /M, in a real run: taken and held
  std::optional<MsgidSerialFile> msgidSerial;  // /M, in a real run: opened, created if missing
  NextMessage message;                         // /M: as the checks found it
  std::string faxLogToErase;                   // /D, in a dry run
  platform::File lastCallFile;                 // /C: opened, its record read whole
};

// The fax log as the deletion finds it again: the same search as for reading.
std::string faxLogToErase(const OptionSettings& options);

// The check the deletion makes before it erases: a log that may not be
// erased (read-only, or in a directory that does not allow it) is an I/O
// stop here, before anything is erased.
void checkFaxLogErasable(const std::string& path);

// In this order, the first that fails deciding: SETUP.FD reads whole (/L
// and /M), the mailer log can be appended to or created (/L), the netmail
// directory takes a work file and the MSGID serial file beside SETUP.FD
// opens or can be created (/M), the fax log can be erased (/D, a dry run's:
// a real run checks it as it takes the log aside), the
// last-call file holds a whole record and can be written (/C). A failed
// check ends the run with the screen text, the line on standard error and
// the exit code of the step it stands for; nothing has been written then.
OutputPlan checkOutputs(const RunValues& run, const LocatedFiles& files);

}  // namespace pagelet

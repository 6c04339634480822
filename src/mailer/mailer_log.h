// The fax's entry in FrontDoor's own log file.
#pragma once

#include <cstdint>
#include <string>

#include "mailer/setup_record.h"
#include "platform/platform.h"
#include "support/fax_record.h"
#include "support/start_date.h"

namespace pagelet {

// The fax's entry: four lines (an empty line, the dashed date heading, the
// "+" and "*" lines), each ending in CR LF. The log holds no year and the
// fax line no weekday: both in the heading are the run's.
std::string mailerLogEntry(const FaxRecord& fax, const StartDate& startDate);

// The log that SETUP.FD names, found through FD as the entry's writer finds
// it; `exists` false when it is to be created under the path as given.
struct MailerLogTarget {
  std::string path;
  bool exists = false;
};

// The log that `setup`, read from `setupPath`, names.
MailerLogTarget findMailerLog(const SetupRecord& setup, const std::string& setupPath);

// Opens the log for the entry: one that exists for appending (the blinking
// error line and exit 12 when it cannot be), a missing one created (an I/O
// stop when it cannot be); then takes the log's lock (an I/O stop when
// another run keeps it). `lookOnly` (a dry run) opens an existing log
// read-only, refused as the appending opening would be, and takes no lock.
void openMailerLog(platform::File& file, const MailerLogTarget& target, bool lookOnly = false);

// How far back from its end a run finishing a dead run's fax looks for its
// entry in the log: other tasks and the mailer log meanwhile.
inline constexpr std::uint64_t mailerLogTailBytes = std::uint64_t{256} * 1024;

// Whether the last mailerLogTailBytes of the log at `path` hold `entry`.
// Any failure is an I/O stop.
bool mailerLogTailHolds(const std::string& path, const std::string& entry);

// Appends the entry to the log in one write, through `file` where it is
// already open (and locked) by openMailerLog, else opening the target first;
// then closes it.
void writeMailerLogEntry(const std::string& entry, const MailerLogTarget& target,
                         platform::File& file);

}  // namespace pagelet

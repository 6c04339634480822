// The fax's entry in FrontDoor's own log file.
#pragma once

#include <string>

#include "support/fax_record.h"

namespace pagelet {

inline constexpr int exitCannotOpenMailerLog = 12;

// The four lines (an empty line, the dashed date heading, the "+" and "*"
// lines), each ending in CR LF.
std::string mailerLogEntry(const FaxRecord& fax);

// Appends the entry to the log that SETUP.FD names, in one write; creates the
// log when it does not exist. A log that exists but cannot be opened for
// appending prints the blinking error line and ends the run with 12.
void writeMailerLogEntry(const FaxRecord& fax, const std::string& setupPath);

}  // namespace pagelet

// One line of the fax receiver's log: what makes it a fax line, and how it is
// cut into the fax record. Every reader of the log (the newest fax now, the
// lines after a position later) decides through faxLineFault.
#pragma once

#include <string>
#include <string_view>

#include "support/fax_record.h"

namespace pagelet {

// Why a line is no fax line. The fields come off the phone line (the remote
// ID above all), so a line is a fax only in the shape the receiver writes:
//   columns  1-17  "MM-DD hh:mm mm:ss": six two-digit numbers (a leading
//                  blank allowed) with a blank or punctuation between them
//   columns 18-31  size (18-25) and speed (27-31): digits and blanks only
//   columns 33-43  a plain DOS 8.3 file name, blanks around it: no drive, no
//                  separator, no "..", no blank or control byte inside
// A fragment that an LF in a remote ID left behind, a blank line or a line
// naming a file elsewhere is none of these.
enum class LineFault { none, blank, dateTime, sizeSpeed, fileName };

LineFault faxLineFault(std::string_view line);

// The reason as a warning gives it: "it is blank", ...
std::string_view faultText(LineFault fault);

// Cuts one log line into the fax record. Each control byte (0x00-0x1F, 0x7F) of a field becomes
// controlPlaceholder, so that none reaches the mailer's files, the message or
// a terminal raw; 8-bit bytes stay (code page 437 letters).
FaxRecord parseFaxLine(std::string_view line);

}  // namespace pagelet

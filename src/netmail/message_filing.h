// Filing the cover message in FrontDoor's netmail directory: under the next
// free number, never over a file, and on the disk before the run notes it.
#pragma once

#include <string>
#include <string_view>

#include "mailer/setup_record.h"
#include "netmail/message_layout.h"
#include "netmail/message_numbering.h"
#include "netmail/work_file.h"
#include "platform/platform.h"

namespace pagelet {

// The netmail directory of SETUP.FD as the prefix of the names filed there:
// a path stored without its trailing separator ("C:\FD\NETMAIL") gets one,
// or the message would be filed beside the directory, where no mailer looks.
std::string netmailDirectory(const SetupRecord& setup);

// The end of a run that finds no message number left in the netmail
// directory (the highest, 65535, taken): the line on standard error and exit
// 2, as for a work file that cannot be made, for no message can be filed.
[[noreturn]] void stopForNoNumberLeft(const std::string& netmailDir, std::string_view what);

// SETUP.FD found again as the writer finds it (its three lines and exit 1
// when it is gone) and read whole (an I/O stop when it does not read).
SetupRecord readSetupForCoverMessage(platform::OpenMode mode = platform::OpenMode::readWrite);

// Writes the message into the work file taken before and files it in
// `netmailDir` (netmailDirectory) under the next free number; failures are
// I/O stops. `checked` is the numbering the run's checks found, where they
// did: the run has filed nothing there since, so it stands, and a number
// another task took meanwhile is passed over by the filing itself. Without
// it the directory is scanned here.
void writeCoverMessage(const CoverMessage& message, const std::string& netmailDir, WorkFile& work,
                       const NextMessage* checked = nullptr);

}  // namespace pagelet

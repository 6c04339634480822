// The netmail cover message: an FTS-0001 stored message to the sysop, with
// the received fax attached, filed in FrontDoor's netmail directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mailer/setup_record.h"
#include "support/fax_record.h"

namespace pagelet {

inline constexpr int exitCannotCreateWorkFile = 2;
inline constexpr std::size_t messageHeaderSize = 190;

// The whole message file: the 190-byte header and the eleven CR-ended lines.
std::vector<std::uint8_t> coverMessageBytes(const FaxRecord& fax,
                                            const std::string& sizeWithSeparators,
                                            const SetupRecord& setup, const std::string& dateText,
                                            std::uint32_t msgidValue);

// "2:280/1", or "2:280/1.7" for a point.
std::string addressText(const FidoAddress& address);

// PAGELET.TMP in the netmail directory, the work file a message is written to.
std::string workFilePath(const std::string& netmailDir);

// The end of a run whose netmail work file cannot be created: the line on
// standard error (standard output says nothing) and exit 2.
[[noreturn]] void stopForWorkFile(int code, const std::string& path);

// Makes sure the netmail directory takes this run's work file the way the
// writer will make it, and removes it again: exit 2 as the writer gives it.
void checkWorkFileTaken(const std::string& netmailDir);

// SETUP.FD found again as the writer finds it (its three lines and exit 1
// when it is gone) and read whole (an I/O stop when it does not read).
SetupRecord readSetupForCoverMessage();

// Composes the message from `setup` and files it under the next free number;
// exit 2 when the work file cannot be created; other failures are I/O stops.
void writeCoverMessage(const FaxRecord& fax, const std::string& sizeWithSeparators,
                       const SetupRecord& setup);

}  // namespace pagelet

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

// Finds SETUP.FD again (exit 1 when it is gone), composes the message and
// files it under the next free number; exit 2 when the work file cannot be
// created; other failures are I/O stops.
void writeCoverMessage(const FaxRecord& fax, const std::string& sizeWithSeparators);

}  // namespace pagelet

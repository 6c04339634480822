// FrontDoor's SETUP.FD, read as one fixed-size record; never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace pagelet {

inline constexpr std::size_t setupRecordSize = 14699;

// FrontDoor's configuration file, found through its FD environment variable.
inline constexpr std::string_view setupFileName = "SETUP.FD";
inline constexpr std::string_view frontDoorEnv = "FD";

// SETUP.FD's path as FrontDoor finds it: in the current directory or one
// that FD names. Where it is in neither, the run ends with exit 1 after the
// search's three lines on the screen and the places tried on standard error.
std::string findSetupFile();

struct FidoAddress {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;  // 0: not a point
};

// The first 14,699 bytes of SETUP.FD; the layout is documented in setup_record.cpp.
class SetupRecord {
 public:
  explicit SetupRecord(std::vector<std::uint8_t> bytes);

  std::string logFilePath() const;  // at most 71 characters
  std::string inboundDir() const;   // at most 71
  std::string netmailDir() const;   // at most 71
  std::string sysopName() const;    // at most 36
  std::string domainName() const;   // at most 28
  FidoAddress systemAddress() const;

 private:
  std::vector<std::uint8_t> bytes_;
};

// Opens the file for reading and writing (as FrontDoor's record files are
// opened; a dry run looks with OpenMode::readAsIfWriting) and reads one whole
// record; a shorter file is an I/O stop with 100.
SetupRecord readSetupRecord(const std::string& path,
                            platform::OpenMode mode = platform::OpenMode::readWrite);

}  // namespace pagelet

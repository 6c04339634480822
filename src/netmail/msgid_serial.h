// The serial behind a cover message's MSGID, one sequence for the whole
// system: kept in PAGELET.MID beside SETUP.FD, shared by every task, so that
// no two messages share a MSGID however close together they are filed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace pagelet {

inline constexpr std::string_view msgidSerialFileName = "PAGELET.MID";

// PAGELET.MID in the directory of the SETUP.FD found at `setupPath`.
std::string msgidSerialPath(std::string_view setupPath);

// The serial after `last` (the one used most recently; none when the file
// held no checked serial) at the time `now` in sixteenths of a second: the
// later of last + 1 and now, compared as serials that wrap at 2^32 (the one
// less than half the range ahead is the later). With no last, a day ahead
// of now.
std::uint32_t nextMsgidSerial(std::optional<std::uint32_t> last, std::uint32_t now);

// The serial file, opened before the first write (or, where it is missing,
// its creation asked for), so that a file or directory that refuses it ends
// the run before anything is written; held until take() hands out this
// run's serial, creating the file where it was missing.
class MsgidSerialFile {
 public:
  explicit MsgidSerialFile(std::string path);
  MsgidSerialFile(const MsgidSerialFile&) = delete;
  MsgidSerialFile& operator=(const MsgidSerialFile&) = delete;
  MsgidSerialFile(MsgidSerialFile&& other) noexcept = default;
  MsgidSerialFile& operator=(MsgidSerialFile&& other) noexcept = default;
  ~MsgidSerialFile() = default;

  // Under the file's lock: reads the last serial, stores the next, forces it
  // to the disk and closes the file, then returns it. Failures are I/O stops.
  std::uint32_t take();

  const std::string& path() const { return path_; }

 private:
  platform::File file_;
  std::string path_;
};

// A dry run's check: the serial file is a file that can be read, or can be
// created; an I/O stop otherwise. Nothing is created or opened for writing.
void checkMsgidSerialFile(const std::string& path);

}  // namespace pagelet

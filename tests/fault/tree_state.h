// What a run may change in a FrontDoor tree, read back whole, so that a test
// can say how a faulted run left it: as before, or with exactly one new whole
// record, entry and message.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/scratch.h"

namespace pagelet::test {

struct TreeState {
  std::optional<Bytes> history;   // INB<task>.HIS, or INBOUND.HIS
  std::optional<Bytes> lastCall;  // LASTC<task>.FD, or LASTCALL.FD
  std::optional<std::string> log;
  std::map<std::string, Bytes> netmail;  // every entry of the netmail directory
  std::vector<std::string> fdNames;      // the entries of C:\FD
  bool faxLog = false;
};

// The tree of e2e/frontdoor_tree.h under `root`.
TreeState readTreeState(const std::filesystem::path& root, const std::string& task);

// What one unfaulted run of a fax adds: its history record, its log entry,
// its message and the last-call record it leaves.
struct Announcement {
  Bytes historyRecord;
  std::string logEntry;
  Bytes message;
  Bytes lastCall;
};
// Taken from the states before and after a run that exited 0.
Announcement announcementBetween(const TreeState& before, const TreeState& after);

// The *.MSG entries of `after` that `before` does not have.
std::vector<std::string> newMessages(const TreeState& before, const TreeState& after);
bool isMessageName(const std::string& name);

Bytes operator+(const Bytes& a, const Bytes& b);

}  // namespace pagelet::test

/*
 * Reads back the files a run may change and works out what was added between two such readings. A
 * test takes one TreeState before a run and one after it, then gives both to announcementBetween,
 * which finds the message through newMessages. The tree itself is only read.
 */
#include "fault/tree_state.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

// An absent file gives nullopt, which keeps it distinct from one that exists but is empty.
std::optional<Bytes> bytesIfPresent(const fs::path& path) {
  if (!fs::exists(path)) {
    return std::nullopt;
  }
  return readBytes(path);
}

}  // namespace

TreeState readTreeState(const fs::path& root, const std::string& task) {
  const fs::path fd = root / "c" / "FD";
  TreeState state;
  state.history = bytesIfPresent(fd / (task.empty() ? "INBOUND.HIS" : "INB" + task + ".HIS"));
  state.lastCall = bytesIfPresent(fd / (task.empty() ? "LASTCALL.FD" : "LASTC" + task + ".FD"));
  if (fs::exists(fd / "FD.LOG")) {
    state.log = readText(fd / "FD.LOG");
  }
  for (const auto& entry : fs::directory_iterator(fd / "NETMAIL")) {
    // A subdirectory is kept with empty bytes, so its name still counts when two states are
    // compared.
    state.netmail[entry.path().filename().string()] =
        entry.is_regular_file() ? readBytes(entry.path()) : Bytes{};
  }
  state.fdNames = sortedNames(fd);
  state.faxLog = fs::exists(root / "c" / "BGFAX" / "FAXIN.LOG");
  return state;
}

bool isMessageName(const std::string& name) {
  // Without this check, size() - 4 would wrap for a shorter name and substr would throw.
  if (name.size() < 4) {
    return false;
  }
  std::string extension = name.substr(name.size() - 4);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return extension == ".MSG";
}

std::vector<std::string> newMessages(const TreeState& before, const TreeState& after) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : after.netmail) {
    // Only names are compared: a message rewritten under its old name is not new.
    if (isMessageName(name) && before.netmail.count(name) == 0) {
      names.push_back(name);
    }
  }
  return names;
}

Announcement announcementBetween(const TreeState& before, const TreeState& after) {
  Announcement done;
  if (!after.history || after.history->size() < 102) {
    throw std::runtime_error("no history record was written");
  }
  // The newest record is the last 102 bytes: of a 204-byte history, bytes 102 to 203.
  done.historyRecord.assign(after.history->end() - 102, after.history->end());
  const std::size_t logBefore = before.log ? before.log->size() : 0;
  if (after.log) {
    // Relies on the log only growing: 30 bytes before and 50 after give the last 20, while a log
    // now shorter than before makes substr throw.
    done.logEntry = after.log->substr(logBefore);
  }
  const std::vector<std::string> messages = newMessages(before, after);
  if (messages.size() != 1) {
    throw std::runtime_error("not exactly one new message");
  }
  done.message = after.netmail.at(messages.front());
  if (after.lastCall) {
    done.lastCall = *after.lastCall;
  }
  return done;
}

Bytes operator+(const Bytes& a, const Bytes& b) {
  Bytes all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

}  // namespace pagelet::test

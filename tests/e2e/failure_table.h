// The failures a run can see coming before its first write, as a table that
// the end-to-end tests and the fault tests share: how each breaks the tree,
// how the run ends then, and how the sysop mends it.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "e2e/frontdoor_tree.h"

namespace pagelet::test {

struct ForeseenFailure {
  std::string name;
  std::vector<std::string> args;  // the batch file's command line
  int exitCode = 0;
  std::function<void(FrontDoorTree&)> breakTree;
  std::function<void(FrontDoorTree&)> mend;
  // Standard output after the banner, when the run stops.
  std::function<std::string(const FrontDoorTree&)> screen;
  // Why the failure cannot be made, or not be shown, where the tests run
  // (empty where it can): the test then says so and skips the case.
  std::function<std::string()> unavailable = [] { return std::string(); };
};

const std::vector<ForeseenFailure>& foreseenFailures();
const ForeseenFailure& foreseenFailure(const std::string& name);
std::vector<std::string> foreseenFailureNames();

// The record files are there already, so a run creates none of them.
void prepareTree(const FrontDoorTree& tree);

// Every file under a directory with its bytes, and every directory (as an
// entry without bytes); links are not followed, and the Wine runner's own
// link on drive C: is left out.
using TreeSnapshot = std::map<std::string, Bytes>;
TreeSnapshot snapshotOf(const std::filesystem::path& root);

// What the run's outputs hold: the history, the last call, the mailer log
// and the netmail directory's messages (their MSGID serials left out).
struct Outputs {
  Bytes history;
  Bytes lastCall;
  std::string log;
  std::map<std::string, Bytes> messages;
  bool faxLog = false;
  bool operator==(const Outputs&) const = default;
};
Outputs outputsOf(const FrontDoorTree& tree);

}  // namespace pagelet::test

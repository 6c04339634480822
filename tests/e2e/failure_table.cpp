#include "e2e/failure_table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "common/text_shape.h"
#include "fixtures/frontdoor_fixture.h"

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> allOutputs = {"/I", "/L", "/M", "/C"};

std::string ioStop(int code, const std::string& words, const std::string& file) {
  return "Runtime error " + std::to_string(code) + " (" + words + ") on " + file + "\n";
}

void setMode(const fs::path& path, mode_t mode) {
  if (chmod(path.c_str(), mode) != 0) {
    throw std::runtime_error("chmod " + path.string());
  }
}

// Another user than the one the program runs as (root without its
// capabilities, or the tester): nobody.
constexpr uid_t otherUser = 65534;

void setOwner(const fs::path& path, uid_t user) {
  if (chown(path.c_str(), user, static_cast<gid_t>(-1)) != 0) {
    throw std::runtime_error("chown " + path.string());
  }
}

// Wine's erase reports success and leaves the file where the directory
// refuses the removal (its Unix modes, the sticky bit): under Wine there is
// no refusal for the check to match, and the run goes on as if erased.
std::string eraseRefusalUnderWine() {
  return onWindows() ? "Wine reports an erase its directory refuses as done and leaves the file"
                     : std::string();
}

std::string stickyErase() {
  if (const std::string why = eraseRefusalUnderWine(); !why.empty()) {
    return why;
  }
  return geteuid() == 0 ? std::string() : "giving a file to another user needs root";
}

std::vector<ForeseenFailure> makeTable() {
  return {
      {"MissingNetmailDirectory", allOutputs, 2,
       [](FrontDoorTree& tree) { fs::remove_all(tree.netmailDir()); },
       [](FrontDoorTree& tree) { fs::create_directory(tree.netmailDir()); },
       [](const FrontDoorTree&) { return std::string(); }},
      {"ShortSetup", allOutputs, 100,
       [](FrontDoorTree& tree) {
         tree.setup().fileSize = 14698;
         tree.writeSetup();
       },
       [](FrontDoorTree& tree) {
         tree.setup().fileSize = 14699;
         tree.writeSetup();
       },
       [](const FrontDoorTree&) {
         return ioStop(100, "Read past end of file", "C:\\FD\\SETUP.FD");
       }},
      {"ReadOnlySetup", allOutputs, 5,
       [](FrontDoorTree& tree) { setMode(tree.fdDir() / "SETUP.FD", 0444); },
       [](FrontDoorTree& tree) { setMode(tree.fdDir() / "SETUP.FD", 0644); },
       [](const FrontDoorTree&) { return ioStop(5, "Access denied", "C:\\FD\\SETUP.FD"); }},
      {"LogOnUnmappedDrive", allOutputs, 15,
       [](FrontDoorTree& tree) {
         tree.setup().logFilePath = "D:\\FD.LOG";
         tree.writeSetup();
       },
       [](FrontDoorTree& tree) {
         tree.setup().logFilePath = "C:\\FD\\FD.LOG";
         tree.writeSetup();
       },
       [](const FrontDoorTree&) { return ioStop(15, "Invalid drive", "D:\\FD.LOG"); }},
      {"LogInMissingDirectory", allOutputs, 3,
       [](FrontDoorTree& tree) {
         tree.setup().logFilePath = "C:\\FD\\LOGS\\FD.LOG";
         tree.writeSetup();
       },
       [](FrontDoorTree& tree) {
         tree.setup().logFilePath = "C:\\FD\\FD.LOG";
         tree.writeSetup();
       },
       [](const FrontDoorTree&) { return ioStop(3, "Path not found", "C:\\FD\\LOGS\\FD.LOG"); }},
      {"ShortLastCall", allOutputs, 100,
       [](FrontDoorTree& tree) { writeFile(tree.fdDir() / "LASTCALL.FD", zeroRecords(223, 1)); },
       [](FrontDoorTree& tree) { writeFile(tree.fdDir() / "LASTCALL.FD", zeroRecords(224, 1)); },
       [](const FrontDoorTree&) {
         return ioStop(100, "Read past end of file", "C:\\FD\\LASTCALL.FD");
       }},
      // A directory that takes no new file: the mailer log that is to be
      // created there, the netmail work file. Under Wine the security a
      // directory reports is made from its Unix modes: the check asks for it
      // as it asks for the access list on Windows.
      {"LogInReadOnlyDirectory", allOutputs, 5,
       [](FrontDoorTree& tree) {
         fs::create_directory(tree.fdDir() / "LOGS");
         setMode(tree.fdDir() / "LOGS", 0555);
         tree.setup().logFilePath = "C:\\FD\\LOGS\\FD.LOG";
         tree.writeSetup();
       },
       [](FrontDoorTree& tree) {
         setMode(tree.fdDir() / "LOGS", 0755);
         fs::remove(tree.fdDir() / "LOGS");
         tree.setup().logFilePath = "C:\\FD\\FD.LOG";
         tree.writeSetup();
       },
       [](const FrontDoorTree&) { return ioStop(5, "Access denied", "C:\\FD\\LOGS\\FD.LOG"); }},
      {"ReadOnlyNetmailDirectory", allOutputs, 2,
       [](FrontDoorTree& tree) { setMode(tree.netmailDir(), 0555); },
       [](FrontDoorTree& tree) { setMode(tree.netmailDir(), 0755); },
       [](const FrontDoorTree&) { return std::string(); }},
      // The erase needs the right to take a name from the log's directory.
      {"ReadOnlyFaxLogDirectoryWithDelete",
       {"/I", "/L", "/M", "/D", "/C"},
       5,
       [](FrontDoorTree& tree) { setMode(tree.faxLogDir(), 0555); },
       [](FrontDoorTree& tree) { setMode(tree.faxLogDir(), 0755); },
       [](const FrontDoorTree& tree) {
         return ioStop(5, "Access denied", tree.shownPath(tree.faxLog()));
       },
       eraseRefusalUnderWine},
      // In a sticky directory only the file's owner or the directory's may
      // erase it, whatever the directory's modes allow.
      {"StickyFaxLogDirectoryOfAnotherUser",
       {"/I", "/L", "/M", "/D", "/C"},
       5,
       [](FrontDoorTree& tree) {
         setOwner(tree.faxLog(), otherUser);
         setOwner(tree.faxLogDir(), otherUser);
         setMode(tree.faxLogDir(), 01777);
       },
       [](FrontDoorTree& tree) { setMode(tree.faxLogDir(), 0777); },
       [](const FrontDoorTree& tree) {
         return ioStop(5, "Access denied", tree.shownPath(tree.faxLog()));
       },
       stickyErase},
      {"ReadOnlyFaxLogWithDelete",
       {"/I", "/L", "/M", "/D", "/C"},
       5,
       [](FrontDoorTree& tree) { setMode(tree.faxLog(), 0444); },
       [](FrontDoorTree& tree) { setMode(tree.faxLog(), 0644); },
       [](const FrontDoorTree& tree) {
         return ioStop(5, "Access denied", tree.shownPath(tree.faxLog()));
       }},
  };
}

}  // namespace

const std::vector<ForeseenFailure>& foreseenFailures() {
  static const std::vector<ForeseenFailure> table = makeTable();
  return table;
}

const ForeseenFailure& foreseenFailure(const std::string& name) {
  for (const ForeseenFailure& failure : foreseenFailures()) {
    if (failure.name == name) {
      return failure;
    }
  }
  throw std::invalid_argument("no foreseen failure " + name);
}

std::vector<std::string> foreseenFailureNames() {
  std::vector<std::string> names;
  for (const ForeseenFailure& failure : foreseenFailures()) {
    names.push_back(failure.name);
  }
  return names;
}

void prepareTree(const FrontDoorTree& tree) {
  writeFile(tree.fdDir() / "INBOUND.HIS", zeroRecords(102, 1));
  writeFile(tree.fdDir() / "LASTCALL.FD", zeroRecords(224, 1));
}

TreeSnapshot snapshotOf(const fs::path& root) {
  TreeSnapshot snapshot;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).string();
    if (entry.is_symlink() && name == "c/windows") {
      continue;  // the Wine runner's link to its own Windows directory
    }
    // The program's own ledger, which the first run makes whatever it then
    // finds: the mailer's files and the fax log are what a run must leave.
    if (entry.path().filename() == "PAGELET.LDG") {
      continue;
    }
    if (entry.is_symlink()) {
      snapshot[name + " ->"] = toBytes(fs::read_symlink(entry.path()).string());
    } else if (entry.is_directory()) {
      snapshot[name + "/"] = {};
    } else {
      snapshot[name] = readBytes(entry.path());
    }
  }
  return snapshot;
}

Outputs outputsOf(const FrontDoorTree& tree) {
  Outputs outputs;
  const auto bytesOf = [](const fs::path& path) {
    return fs::exists(path) ? readBytes(path) : Bytes{};
  };
  outputs.history = bytesOf(tree.fdDir() / "INBOUND.HIS");
  outputs.lastCall = bytesOf(tree.fdDir() / "LASTCALL.FD");
  if (fs::exists(tree.fdDir() / "FD.LOG")) {
    outputs.log = readText(tree.fdDir() / "FD.LOG");
  }
  if (fs::exists(tree.netmailDir())) {
    for (const auto& entry : fs::directory_iterator(tree.netmailDir())) {
      outputs.messages[entry.path().filename().string()] =
          withoutMsgidSerial(readBytes(entry.path()));
    }
  }
  outputs.faxLog = fs::exists(tree.faxLog());
  return outputs;
}

}  // namespace pagelet::test

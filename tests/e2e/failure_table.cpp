#include "e2e/failure_table.h"

#include <sys/stat.h>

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

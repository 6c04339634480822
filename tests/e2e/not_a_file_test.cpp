// A FIFO, a device or a socket where the program expects a file: refused at
// once, never opened to wait for a writer or read without end. The fax log
// is then a log that cannot be opened (exit 4), any other file an I/O stop 5.
// A run that waited would hold the test until its own timeout ends it.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "e2e/frontdoor_tree.h"

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

struct Kind {
  const char* name;
  void (*plant)(const fs::path& at);
  bool underWine = true;
};

// A socket stays bound after its descriptor is closed: what matters is the
// name on disk. The path must fit sun_path, which a scratch path does.
void plantSocket(const fs::path& at) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(at.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, at.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

const Kind kinds[] = {
    {"Fifo", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0666), 0); }},
    // A link to a device whose reads never end.
    {"LinkToDevZero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }},
    {"Socket", plantSocket},
};

struct Name {
  const char* name;
  fs::path (*at)(const FrontDoorTree& tree);
  std::vector<std::string> args;  // the options that reach the file
  int exitCode;
  std::string shown;  // the last line on standard output; the file as a DOS path
  // Wine shows no FIFO, device or socket to a Windows program: the name
  // is missing to it, which ends the run as a missing file does (0: with
  // some failure, by the way the file is then made).
  int wineExitCode;
};

const Name names[] = {
    {"FaxLog", [](const FrontDoorTree& tree) { return tree.faxLog(); }, {"/I"}, 4, "", 4},
    {"Setup",
     [](const FrontDoorTree& tree) { return tree.fdDir() / "SETUP.FD"; },
     {"/L"},
     5,
     "C:\\FD\\SETUP.FD",
     1},
    {"MailerLog",
     [](const FrontDoorTree& tree) { return tree.fdDir() / "FD.LOG"; },
     {"/L"},
     5,
     "C:\\FD\\FD.LOG",
     0},
    {"History",
     [](const FrontDoorTree& tree) { return tree.fdDir() / "INBOUND.HIS"; },
     {"/C"},
     5,
     "C:\\FD\\INBOUND.HIS",
     1},
    {"LastCall",
     [](const FrontDoorTree& tree) { return tree.fdDir() / "LASTCALL.FD"; },
     {"/C"},
     5,
     "C:\\FD\\LASTCALL.FD",
     1},
};

// Test names name the case; gtest would print the structs' bytes.
void PrintTo(const Kind& kind, std::ostream* out) {
  *out << kind.name;
}
void PrintTo(const Name& name, std::ostream* out) {
  *out << name.name;
}

class NotAFile : public ::testing::TestWithParam<std::tuple<Kind, Name>> {
 protected:
  FrontDoorTree tree;
};

TEST_P(NotAFile, IsRefusedAtOnce) {
  const auto& [kind, name] = GetParam();
  if (onWindows() && !kind.underWine) {
    GTEST_SKIP() << "not seen by Wine as what it is";
  }
  // The record files exist, so that only the planted name is refused.
  writeFile(tree.fdDir() / "INBOUND.HIS", zeroRecords(102, 1));
  writeFile(tree.fdDir() / "LASTCALL.FD", zeroRecords(224, 1));
  const fs::path at = name.at(tree);
  fs::remove(at);
  kind.plant(at);

  const RunResult result = tree.run(name.args);
  if (onWindows()) {
    if (name.wineExitCode == 0) {
      EXPECT_NE(result.exitCode, 0) << result.output << result.errors;
    } else {
      EXPECT_EQ(result.exitCode, name.wineExitCode) << result.output << result.errors;
    }
  } else if (name.exitCode == 4) {
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(result.output, banner() + "Error (otf) " + utf8Arrow + " Access denied\n");
    EXPECT_EQ(result.errors, "pagelet: cannot open '" + tree.shownPath(at) + "': Access denied\n");
  } else {
    EXPECT_EQ(result.exitCode, name.exitCode) << result.output << result.errors;
    const std::string stop = "Runtime error 5 (Access denied) on " + name.shown + "\n";
    ASSERT_GE(result.output.size(), stop.size()) << result.output;
    EXPECT_EQ(result.output.substr(result.output.size() - stop.size()), stop);
  }
  EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(at))) << "left as it stands";
}

// On Windows a device has a name in every directory (NUL, CON, COM1): a
// mailer log of that name in SETUP.FD is refused, not written to or waited on.
TEST(DeviceName, AsTheMailerLogIsAnIoStop) {
  if (!onWindows()) {
    GTEST_SKIP() << "device names are Windows's";
  }
  for (const std::string device : {"NUL", "CON", "COM1"}) {
    SCOPED_TRACE(device);
    FrontDoorTree tree;
    tree.setup().logFilePath = "C:\\FD\\" + device;
    tree.writeSetup();
    const RunResult result = tree.run({"/L"});
    EXPECT_EQ(result.exitCode, 5) << result.output << result.errors;
    const std::string stop = "Runtime error 5 (Access denied) on C:\\FD\\" + device + "\n";
    ASSERT_GE(result.output.size(), stop.size()) << result.output;
    EXPECT_EQ(result.output.substr(result.output.size() - stop.size()), stop);
  }
}

INSTANTIATE_TEST_SUITE_P(AtEveryName, NotAFile,
                         ::testing::Combine(::testing::ValuesIn(kinds), ::testing::ValuesIn(names)),
                         [](const auto& info) {
                           return std::string(std::get<1>(info.param).name) + "_" +
                                  std::get<0>(info.param).name;
                         });

}  // namespace
}  // namespace pagelet::test

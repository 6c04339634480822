// The filed cover message as a real *.MSG tosser sees it: crashmail exports
// it from its netmail area into a type-2 packet, which is checked here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/record_bytes.h"
#include "common/scratch.h"
#include "common/text_shape.h"
#include "dos/file_search.h"
#include "faxlog/fax_line.h"
#include "fixtures/frontdoor_fixture.h"
#include "netmail/cover_message.h"
#include "netmail/message_numbering.h"
#include "netmail/msgid_serial.h"
#include "platform/platform.h"

namespace pagelet {
namespace {

// The writer as a run calls it: the work file taken first, then the message.
void fileCoverMessage(const FaxRecord& fax) {
  const SetupRecord setup = readSetupForCoverMessage();
  WorkFile work(setup.netmailDir());
  MsgidSerialFile serial(msgidSerialPath(findInEnvDirs(setupFileName, "FD").path));
  writeCoverMessage(
      composeCoverMessage(fax, setup, messageDateText(platform::localNow()), serial.take()),
      netmailDirectory(setup), work);
}

constexpr const char* crashmailBinary = "/usr/bin/crashmail";

// Reads a zero-ended text of the packed message and moves past its zero.
std::string zeroEnded(const std::string& bytes, std::size_t& at) {
  const std::size_t end = bytes.find('\0', at);
  if (end == std::string::npos) {
    ADD_FAILURE() << "unterminated text at " << at;
    at = bytes.size();
    return {};
  }
  std::string text = bytes.substr(at, end - at);
  at = end + 1;
  return text;
}

std::optional<std::filesystem::path> onlyFileWithExtension(const std::filesystem::path& dir,
                                                           const std::string& extension) {
  std::optional<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == extension) {
      if (found) {
        ADD_FAILURE() << "more than one " << extension << " in " << dir;
      }
      found = entry.path();
    }
  }
  return found;
}

TEST(CrashmailInterop, ExportsTheCoverMessageIntoAPacket) {
  if (!std::filesystem::exists(crashmailBinary)) {
    GTEST_SKIP() << crashmailBinary << " is not installed";
  }
  test::ScratchDir dir;
  for (const char* sub :
       {"fd", "netmail", "faxin", "inbound", "outbound", "temp", "packets", "bad", "cwd"}) {
    std::filesystem::create_directory(dir / sub);
  }
  const std::string faxin = dir.str() + "/faxin/";
  test::writeFile(dir / "faxin" / "FAX0001.FAX", "fax image");
  ASSERT_LE((faxin + "FAX0001.FAX").size(), 72U) << "the subject must hold the whole path";

  test::SetupFields fields;
  fields.netmailDir = dir.str() + "/netmail/";
  fields.inboundDir = faxin;
  fields.zone = 1;
  fields.net = 1;
  fields.node = 1;
  fields.point = 0;
  fields.sysopName = "Joe Sysop";
  fields.domainName = "x";
  test::writeSetupFile(dir / "fd" / "SETUP.FD", fields);

  // The fax of a log line whose remote ID holds a NUL: the whole text still
  // reaches the packet.
  test::FaxLine line;
  line.remoteId = std::string(
      "555\0"
      "1234",
      8);
  const FaxRecord fax = parseFaxLine(test::faxLogLine(line));
  {
    test::ScopedEnv fd("FD", (dir.str() + "/fd").c_str());
    test::ScopedCurrentDir inScratch(dir / "cwd");
    fileCoverMessage(fax);
  }
  // crashmail on Linux opens only lower-case names: a message filed into the
  // lower-case directory "netmail" is named in lower case, and nothing else
  // gives crashmail the name it opens.
  const std::filesystem::path filed = dir / "netmail" / "2.msg";
  ASSERT_EQ(test::sortedNames(dir / "netmail"), std::vector<std::string>{"2.msg"});
  const std::string dateText = test::readText(filed).substr(144, 19);

  // Our system is 1:1/1; crashmail plays the node 1:1/2 beside it and routes
  // the netmail to 1:1/1 directly. Everything it writes stays in the scratch tree.
  const std::string root = dir.str();
  test::writeFile(dir / "crashmail.prefs",
                  "SYSOP \"Test Sysop\"\n"
                  "LOGFILE \"" +
                      root +
                      "/crashmail.log\"\n"
                      "LOGLEVEL 6\n"
                      "DUPEFILE \"" +
                      root +
                      "/dupes\" 200\n"
                      "DUPEMODE IGNORE\n"
                      "DEFAULTZONE 1\n"
                      "INBOUND \"" +
                      root +
                      "/inbound\"\n"
                      "OUTBOUND \"" +
                      root +
                      "/outbound\"\n"
                      "TEMPDIR \"" +
                      root +
                      "/temp\"\n"
                      "CREATEPKTDIR \"" +
                      root +
                      "/temp\"\n"
                      "PACKETDIR \"" +
                      root +
                      "/packets\"\n"
                      "STATSFILE \"" +
                      root +
                      "/crashmail.stats\"\n"
                      "NODIRECTATTACH\n"
                      "FILEATTACH \"*:*/*.*\"\n"
                      "AKA 1:1/2\n"
                      "DOMAIN \"x\"\n"
                      "NODE 1:1/1 \"\" \"\"\n"
                      "ROUTE \"1:1/1\" \"1:1/1\" 1:1/2\n"
                      "NETMAIL \"NETMAIL\" 1:1/2 MSG \"" +
                      root +
                      "/netmail\"\n"
                      "AREA \"BAD\" 1:1/2 MSG \"" +
                      root + "/bad\"\n");
  const std::string command = "cd '" + root + "' && timeout 60 " + crashmailBinary + " SETTINGS '" +
                              root + "/crashmail.prefs' SCAN > '" + root +
                              "/crashmail.out' 2>&1 < /dev/null";
  const int status = std::system(command.c_str());
  const std::string shown = test::readText(dir / "crashmail.out");
  ASSERT_EQ(status, 0) << shown;
  ASSERT_NE(shown.find("1 message exported"), std::string::npos) << shown;

  const auto packetPath = onlyFileWithExtension(dir / "outbound", ".out");
  ASSERT_TRUE(packetPath.has_value()) << shown;
  const std::string packet = test::readText(*packetPath);
  ASSERT_GT(packet.size(), 58U + 14U);
  EXPECT_EQ(test::le16At(packet, 18), 2) << "a type-2 packet";
  EXPECT_EQ(test::le16At(packet, 0), 2) << "from crashmail's node 1:1/2";
  EXPECT_EQ(test::le16At(packet, 2), 1) << "to our node 1:1/1";

  // The packed message after the 58-byte packet header.
  std::size_t at = 58;
  EXPECT_EQ(test::le16At(packet, at), 2);
  EXPECT_EQ(test::le16At(packet, at + 2), 1) << "origNode";
  EXPECT_EQ(test::le16At(packet, at + 4), 1) << "destNode";
  EXPECT_EQ(test::le16At(packet, at + 6), 1) << "origNet";
  EXPECT_EQ(test::le16At(packet, at + 8), 1) << "destNet";
  const std::uint16_t attribute = test::le16At(packet, at + 10);
  EXPECT_EQ(attribute & 0x0011, 0x0011) << "Private and FileAttached, got " << attribute;
  at += 14;
  EXPECT_EQ(zeroEnded(packet, at), dateText);
  EXPECT_EQ(zeroEnded(packet, at), "Joe Sysop");
  EXPECT_EQ(zeroEnded(packet, at), "Pagelet+ " PAGELET_VERSION "GA");
  // crashmail sends the attached file itself and keeps only its name here.
  EXPECT_TRUE(zeroEnded(packet, at).ends_with("FAX0001.FAX"));
  const std::string text = zeroEnded(packet, at);
  EXPECT_NE(test::msgidDigits(text, "\x01MSGID: 1:1/1@x "), "") << text;
  EXPECT_NE(text.find("\r\x01"
                      "FLAGS FAX\r"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\r\x01PID: Pagelet+ " PAGELET_VERSION "GA\r"), std::string::npos) << text;
  EXPECT_NE(text.find("\r                   Remote ID: 555?1234            \r"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\r                 Size of Fax: 123,456\r"), std::string::npos) << text;
  EXPECT_NE(text.find("\r--- Pagelet+ (Fax cover message)\r"), std::string::npos) << text;
  EXPECT_EQ(packet.substr(at), std::string(2, '\0')) << "the packet ends after the message";

  // The attached file was found under the subject's path and queued.
  const auto flowPath = onlyFileWithExtension(dir / "outbound", ".flo");
  ASSERT_TRUE(flowPath.has_value()) << shown;
  EXPECT_NE(test::readText(*flowPath).find("FAX0001.FAX"), std::string::npos);
  // And crashmail marked the stored message Sent, in its header's attribute word.
  EXPECT_EQ(test::le16At(test::readText(filed), 186), 0x0111 | 0x0008);
}

// The sysop's system is the point 2:250/100.5, and crashmail, set up as that
// same point with everything routed to its boss 2:250/100, scans the netmail
// directory: the cover message is for the point itself, so nothing is
// exported and no fax is queued for the boss.
TEST(CrashmailInterop, PointKeepsItsOwnMessage) {
  if (!std::filesystem::exists(crashmailBinary)) {
    GTEST_SKIP() << crashmailBinary << " is not installed";
  }
  test::ScratchDir dir;
  for (const char* sub :
       {"fd", "netmail", "faxin", "inbound", "outbound", "temp", "packets", "bad", "cwd"}) {
    std::filesystem::create_directory(dir / sub);
  }
  const std::string faxin = dir.str() + "/faxin/";
  test::writeFile(dir / "faxin" / "FAX0001.FAX", "fax image");

  test::SetupFields fields;
  fields.netmailDir = dir.str() + "/netmail/";
  fields.inboundDir = faxin;
  fields.zone = 2;
  fields.net = 250;
  fields.node = 100;
  fields.point = 5;
  fields.sysopName = "Joe Sysop";
  fields.domainName = "fidonet";
  test::writeSetupFile(dir / "fd" / "SETUP.FD", fields);
  {
    test::ScopedEnv fd("FD", (dir.str() + "/fd").c_str());
    test::ScopedCurrentDir inScratch(dir / "cwd");
    fileCoverMessage(test::exampleFax());
  }
  const std::filesystem::path filed = dir / "netmail" / "2.msg";
  ASSERT_EQ(test::sortedNames(dir / "netmail"), std::vector<std::string>{"2.msg"});
  const std::string before = test::readText(filed);

  const std::string root = dir.str();
  test::writeFile(dir / "crashmail.prefs",
                  "SYSOP \"Joe Sysop\"\n"
                  "LOGFILE \"" +
                      root +
                      "/crashmail.log\"\n"
                      "LOGLEVEL 6\n"
                      "DUPEFILE \"" +
                      root +
                      "/dupes\" 200\n"
                      "DUPEMODE IGNORE\n"
                      "DEFAULTZONE 2\n"
                      "INBOUND \"" +
                      root +
                      "/inbound\"\n"
                      "OUTBOUND \"" +
                      root +
                      "/outbound\"\n"
                      "TEMPDIR \"" +
                      root +
                      "/temp\"\n"
                      "CREATEPKTDIR \"" +
                      root +
                      "/temp\"\n"
                      "PACKETDIR \"" +
                      root +
                      "/packets\"\n"
                      "STATSFILE \"" +
                      root +
                      "/crashmail.stats\"\n"
                      "NODIRECTATTACH\n"
                      "FILEATTACH \"*:*/*.*\"\n"
                      "AKA 2:250/100.5\n"
                      "DOMAIN \"fidonet\"\n"
                      "NODE 2:250/100 \"\" \"\"\n"
                      "ROUTE \"*:*/*.*\" \"2:250/100\" 2:250/100.5\n"
                      "NETMAIL \"NETMAIL\" 2:250/100.5 MSG \"" +
                      root +
                      "/netmail\"\n"
                      "AREA \"BAD\" 2:250/100.5 MSG \"" +
                      root + "/bad\"\n");
  const std::string command = "cd '" + root + "' && timeout 60 " + crashmailBinary + " SETTINGS '" +
                              root + "/crashmail.prefs' SCAN > '" + root +
                              "/crashmail.out' 2>&1 < /dev/null";
  const int status = std::system(command.c_str());
  const std::string shown = test::readText(dir / "crashmail.out");
  ASSERT_EQ(status, 0) << shown;
  // crashmail sees the message addressed to its own point and files it back
  // into its netmail area, as mail that has arrived; nothing leaves.
  EXPECT_NE(shown.find("to \"Joe Sysop\" at 2:250/100.5\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Importing message"), std::string::npos) << shown;
  EXPECT_EQ(test::sortedNames(dir / "outbound"), std::vector<std::string>{})
      << "nothing queued for the boss node: " << shown;
  EXPECT_EQ(test::sortedNames(dir / "packets"), std::vector<std::string>{}) << shown;
  ASSERT_EQ(test::sortedNames(dir / "netmail"), (std::vector<std::string>{"2.msg", "3.msg"}));
  const std::string kept = test::readText(dir / "netmail" / "3.msg");
  EXPECT_NE(kept.find("\x01TOPT 5\r"), std::string::npos) << "still for the point";
  EXPECT_NE(kept.find("FAX0001.FAX"), std::string::npos);
}

}  // namespace
}  // namespace pagelet

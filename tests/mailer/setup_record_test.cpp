/*
 * Checks how the fields of a setup record are taken from raw file bytes and how the file itself is
 * read. The decoding tests build the bytes in memory, while the reading test goes through a real
 * file and watches exit codes.
 */
#include "mailer/setup_record.h"

#include <gtest/gtest.h>

#include <string>

#include "common/scratch.h"
#include "fixtures/frontdoor_fixture.h"

namespace pagelet {
namespace {

using namespace std::string_literals;

SetupRecord recordOf(const test::SetupFields& fields) {
  return SetupRecord(test::setupFileBytes(fields));
}

TEST(SetupRecord, CharacterFieldsEndAtTheirFirstZeroByte) {
  const std::string full71(71, 'L');
  struct Case {
    const char* what;
    std::string stored;
    std::string text;
  };
  // The s suffix keeps the literal's full length; without it the text would end at the zero byte
  // and JUNK.TXT would never be stored.
  const Case cases[] = {
      {"empty: first byte zero", "", ""},
      {"no zero byte: the whole field", full71, full71},
      {"bytes after the zero are ignored", "C:\\FD\\FD.LOG\0JUNK.TXT"s, "C:\\FD\\FD.LOG"},
      {"kept as stored", " c:\\fd\\  ", " c:\\fd\\  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::SetupFields fields;
    fields.logFilePath = c.stored;
    fields.inboundDir = c.stored;
    fields.netmailDir = c.stored;
    const SetupRecord record = recordOf(fields);
    EXPECT_EQ(record.logFilePath(), c.text);
    EXPECT_EQ(record.inboundDir(), c.text);
    EXPECT_EQ(record.netmailDir(), c.text);
  }
}

TEST(SetupRecord, NamesAndAddress) {
  test::SetupFields fields;
  fields.sysopName = std::string(37, 'S');
  fields.domainName = std::string(28, 'd');
  // 65535 would turn negative in a signed 16-bit field, and the two unlike bytes of node 0x1234
  // would show a swapped byte order.
  fields.zone = 65535;
  fields.net = 280;
  fields.node = 0x1234;
  fields.point = 7;
  SetupRecord record = recordOf(fields);
  EXPECT_EQ(record.sysopName(), std::string(36, 'S')) << "the 37th byte is never used";
  EXPECT_EQ(record.domainName(), std::string(28, 'd'));
  const FidoAddress address = record.systemAddress();
  EXPECT_EQ(address.zone, 65535);
  EXPECT_EQ(address.net, 280);
  EXPECT_EQ(address.node, 0x1234);
  EXPECT_EQ(address.point, 7);

  fields.sysopName = "Joe Sysop\0Smith"s;
  fields.domainName = "";
  record = recordOf(fields);
  EXPECT_EQ(record.sysopName(), "Joe Sysop");
  EXPECT_EQ(record.domainName(), "");
}

TEST(ReadSetupRecord, ReadsOneWholeRecord) {
  test::ScratchDir dir;
  const std::string path = (dir / "SETUP.FD").string();
  test::SetupFields fields;
  fields.netmailDir = "C:\\FD\\NETMAIL\\";

  // 14699 bytes is the smallest size that is accepted; 20000 shows that bytes after the record do
  // no harm.
  for (const std::size_t size : {std::size_t{14699}, std::size_t{20000}}) {
    SCOPED_TRACE(size);
    fields.fileSize = size;
    test::writeSetupFile(path, fields);
    EXPECT_EQ(readSetupRecord(path).netmailDir(), "C:\\FD\\NETMAIL\\");
  }

  // Short by one byte: nothing of it is used, the read runs past the end.
  fields.fileSize = 14698;
  test::writeSetupFile(path, fields);
  EXPECT_EQ(test::exitCodeOf([&] { readSetupRecord(path); }), 100);
  // A file that is not there ends with 2, apart from the 100 of one that is too short.
  EXPECT_EQ(test::exitCodeOf([&] { readSetupRecord((dir / "MISSING.FD").string()); }), 2);
}

}  // namespace
}  // namespace pagelet

#include "dos/dos_error_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "common/stdout_capture.h"
#include "dos/text_file.h"
#include "platform/platform.h"
#include "support/exit_codes.h"

namespace pagelet {
namespace {

TEST(ErrorTextForCode, TheFixedTableMisspellingsIncluded) {
  const std::vector<std::pair<int, std::string>> rows = {
      {0, "No error"},
      {2, "File not found"},
      {3, "Path not found"},
      {5, "Access denied"},
      {6, "Invalid handle"},
      {14, "Reserved"},
      {15, "Invalid drive"},
      {20, "Unkown unit"},
      {22, "Unkown command"},
      {26, "Unknown media type"},
      {31, "General failrure"},
      {36, "Sharing buffer overflow"},
      {37, "Reserved"},
      {40, "Reserved"},
      {49, "Reserved"},
      {50, "Network request not supported"},
      {53, "Network name not found"},
      {55, "Network adapter error"},
      {57, "Network adapter error"},
      {65, "Access denied"},
      {67, "Network name not found"},
      {72, "Print or disk redirection is paused"},
      {73, "Reserved"},
      {79, "Reserved"},
      {80, "File exists"},
      {81, "Reserved"},
      {83, "Fail on INT 24"},
      {88, "Network data fault"},
      {89, ""},
      {99, ""},
      {100, "Read past end of file"},
      {101, ""},
      {65535, ""},
      {-1, ""},
  };
  for (const auto& [code, expected] : rows) {
    SCOPED_TRACE(code);
    EXPECT_EQ(errorTextForCode(code), expected);
  }
}

// A code outside DOS's own table (a read past the end gives 100, the
// run-time's error) leaves the held text standing; at the first use in a run
// that is the empty text.
TEST(DosErrorText, ACodeWithoutAnEntryKeepsTheHeldText) {
  test::ScratchDir dir;
  test::writeFile(dir / "short.fd", "ab");
  platform::File file;
  ASSERT_EQ(file.open((dir / "short.fd").string(), platform::OpenMode::read), 0);
  std::array<std::uint8_t, 10> buffer{};

  clearErrorText();
  ASSERT_EQ(file.readExactly(buffer), 100);
  EXPECT_EQ(dosErrorText(), "");

  platform::File missing;
  ASSERT_NE(missing.open((dir / "missing.fd").string(), platform::OpenMode::read), 0);
  EXPECT_EQ(dosErrorText(), "File not found");
  ASSERT_EQ(file.seek(0), 0);
  ASSERT_EQ(file.readExactly(buffer), 100);
  EXPECT_EQ(dosErrorText(), "File not found");
}

TEST(TextFile, OpenFailureNamesTheErrorAndEndsWithFour) {
  test::ScratchDir dir;
  clearErrorText();
  platform::File file;
  test::StdoutCapture capture;
  const int code =
      test::exitCodeOf([&] { openTextFile(file, (dir / "nowhere" / "FAXIN.LOG").string()); });
  const std::string printed = capture.text();
  EXPECT_EQ(code, exitCannotOpenTextFile);
  EXPECT_NE(printed.find("Error (otf) \xCD\xCD\x10 Path not found"), std::string::npos) << printed;
}

// The message names no file; standard error gets file and reason, except for
// a path that names no file (the fax log found nowhere, which its caller explains).
TEST(TextFile, OpenFailureNamesFileAndReasonOnStandardError) {
  test::ScratchDir dir;
  test::ScopedEnv unmapped("PAGELET_DRIVE_Q", nullptr);
  struct Case {
    std::string path, error;
  };
  const Case cases[] = {
      {(dir / "nowhere" / "FAXIN.LOG").string(),
       "pagelet: cannot open '" + (dir / "nowhere" / "FAXIN.LOG").string() + "': Path not found\n"},
      {"Q:\\FAXIN.LOG",
       "pagelet: cannot open 'Q:\\FAXIN.LOG': Invalid drive (drive Q: is not mapped: set "
       "PAGELET_DRIVE_Q to the directory that stands for it)\n"},
      {dir.str() + "/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    platform::File file;
    test::StdoutCapture out;
    test::StdoutCapture errors(2);
    EXPECT_EQ(test::exitCodeOf([&] { openTextFile(file, c.path); }), exitCannotOpenTextFile);
    EXPECT_EQ(errors.text(), c.error);
  }
}

TEST(TextFile, OpensAndClosesAnExistingFile) {
  test::ScratchDir dir;
  test::writeFile(dir / "FAXIN.LOG", "x\r\n");
  platform::File file;
  EXPECT_EQ(test::exitCodeOf([&] {
              openTextFile(file, (dir / "FAXIN.LOG").string());
              EXPECT_TRUE(file.isOpen());
              closeTextFile(file, (dir / "FAXIN.LOG").string());
            }),
            -1);
  EXPECT_FALSE(file.isOpen());
}

// Closing a file that is not open fails as an invalid handle would.
TEST(TextFile, CloseFailureEndsWithSix) {
  clearErrorText();
  platform::File file;
  test::StdoutCapture capture;
  test::StdoutCapture errors(2);
  const int code = test::exitCodeOf([&] { closeTextFile(file, "C:\\BGFAX\\FAXIN.LOG"); });
  const std::string printed = capture.text();
  EXPECT_EQ(code, exitCannotCloseTextFile);
  EXPECT_EQ(printed.rfind("Error (ctf) \xCD\xCD\x10 Invalid handle", 0), 0U) << printed;
  // The screen names no file; standard error does.
  EXPECT_EQ(errors.text(), "pagelet: cannot close 'C:\\BGFAX\\FAXIN.LOG': Invalid handle\n");
}

}  // namespace
}  // namespace pagelet

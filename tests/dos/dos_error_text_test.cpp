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

// Words for DOS's own codes 0..88 and the run-time's 100, none for any
// other: a table cut short or run long shows here.
TEST(ErrorTextForCode, DosCodesAndReadPastEndAloneHaveWords) {
  for (int code = -2; code <= 300; ++code) {
    SCOPED_TRACE(code);
    const bool hasWords = (code >= 0 && code <= 88) || code == 100;
    EXPECT_EQ(!errorTextForCode(code).empty(), hasWords);
  }
  EXPECT_EQ(errorTextForCode(65535), "");
}

// A row slipped by one gives every later code its neighbour's words: the
// ends of each run of named codes, the shared texts, and the misspellings
// that batch files match as they stand.
TEST(ErrorTextForCode, RowsStayInTheirPlaces) {
  const std::vector<std::pair<int, std::string>> rows = {
      {0, "No error"},
      {2, "File not found"},
      {5, "Access denied"},
      {20, "Unkown unit"},
      {22, "Unkown command"},
      {31, "General failrure"},
      {36, "Sharing buffer overflow"},
      {50, "Network request not supported"},
      {57, "Network adapter error"},
      {65, "Access denied"},
      {72, "Print or disk redirection is paused"},
      {80, "File exists"},
      {82, "Cannot make directory entry"},
      {88, "Network data fault"},
      {100, "Read past end of file"},
  };
  for (const auto& [code, expected] : rows) {
    SCOPED_TRACE(code);
    EXPECT_EQ(errorTextForCode(code), expected);
  }
  for (const int code : {14, 37, 49, 73, 79, 81}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(errorTextForCode(code), "Reserved");
  }
}

// The screen's words follow the code given: one outside DOS's own table (a
// read past the end gives 100, the run-time's error) leaves the held words
// standing, empty at the first use in a run.
TEST(DosErrorText, ACodeWithoutAnEntryKeepsTheHeldWords) {
  clearErrorText();
  EXPECT_EQ(dosErrorText(100), "");
  EXPECT_EQ(dosErrorText(2), "File not found");
  EXPECT_EQ(dosErrorText(100), "File not found");
  EXPECT_EQ(dosErrorText(183), "File not found");
  EXPECT_EQ(dosErrorText(5), "Access denied");
  clearErrorText();
  EXPECT_EQ(dosErrorText(89), "");
}

// The screen's line, whole: the fixed text and the words, nothing more.
TEST(TextFile, OpenFailureNamesTheErrorAndEndsWithFour) {
  test::ScratchDir dir;
  clearErrorText();
  platform::File file;
  test::StdoutCapture capture;
  test::StdoutCapture errors(2);
  const int code =
      test::exitCodeOf([&] { openTextFile(file, (dir / "nowhere" / "FAXIN.LOG").string()); });
  const std::string printed = capture.text();
  EXPECT_EQ(code, exitCannotOpenTextFile);
  EXPECT_EQ(printed, "Error (otf) \xCD\xCD\x10 Path not found\n") << printed;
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

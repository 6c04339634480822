#include "dos/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/scratch.h"
#include "platform/platform.h"

namespace pagelet {
namespace {

std::string hint(char drive) {
  return std::string("; drive ") + drive + ": is not mapped: set PAGELET_DRIVE_" + drive +
         " to the directory that stands for it";
}

// Each unmapped drive of a list once, in list order; a mapped drive, a native
// path and an empty mapping value are told apart.
TEST(Diagnostics, UnmappedDrivesOfAList) {
  test::ScratchDir dir;
  test::ScopedEnv mapped("PAGELET_DRIVE_D", dir.str().c_str());
  test::ScopedEnv empty("PAGELET_DRIVE_E", "");
  test::ScopedEnv unset("PAGELET_DRIVE_C", nullptr);
  struct Case {
    std::string list, expected;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"D:\\FD;/srv/fd;fd", ""},
      {"C:\\FD", hint('C')},
      {"c:\\a;;C:\\B;D:\\X;e:", hint('C') + hint('E')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(diagnostics::unmappedDrivesIn(c.list, ';'), c.expected);
  }
}

// A name stays on one line and sends no control sequence: control bytes as
// escapes, everything else (backslashes, code page 437 letters) as it is.
TEST(Diagnostics, QuotedNames) {
  struct Case {
    std::string name, expected;
  };
  const std::vector<Case> cases = {
      {"", "''"},
      {"C:\\FD\\SETUP.FD", "'C:\\FD\\SETUP.FD'"},
      {"C:\\FD\r\nX", "'C:\\FD\\r\\nX'"},
      {"\x1b[2J\t\x7f\x01\x1f", "'\\x1b[2J\\t\\x7f\\x01\\x1f'"},
      {"C:\\M\x9aLLER", "'C:\\M\x9aLLER'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(diagnostics::quoted(c.name), c.expected);
  }
}

// A mapped drive names the host path tried and what the mapping names.
TEST(Diagnostics, FileNameOnAMappedDrive) {
  test::ScratchDir dir;
  test::writeFile(dir / "file", "");
  test::ScopedEnv unset("PAGELET_DRIVE_C", nullptr);
  EXPECT_EQ(diagnostics::fileName("C:\\FD\\SETUP.FD"), "'C:\\FD\\SETUP.FD'");
  EXPECT_EQ(diagnostics::fileName("/srv/fd/SETUP.FD"), "'/srv/fd/SETUP.FD'");
  struct Case {
    std::string mapping, host, state;
  };
  const std::vector<Case> cases = {
      {dir.str(), dir.str() + "/FD/SETUP.FD", "which exists"},
      {dir.str() + "/none", dir.str() + "/none/FD/SETUP.FD", "which does not exist"},
      {(dir / "file").string(), (dir / "file").string() + "/FD/SETUP.FD", "which is no directory"},
      {"~/dos/c", "~/dos/c/FD/SETUP.FD", "which does not exist, and is no full path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mapping);
    test::ScopedEnv mapped("PAGELET_DRIVE_C", c.mapping.c_str());
    EXPECT_EQ(diagnostics::fileName("c:\\FD\\SETUP.FD"), "'c:\\FD\\SETUP.FD' (host path '" +
                                                             c.host + "'; PAGELET_DRIVE_C is '" +
                                                             c.mapping + "', " + c.state + ")");
  }
}

TEST(Diagnostics, ReasonInWords) {
  test::ScopedEnv unset("PAGELET_DRIVE_C", nullptr);
  EXPECT_EQ(diagnostics::reason(platform::dosError::pathNotFound, "C:\\FD"), "Path not found");
  EXPECT_EQ(diagnostics::reason(platform::dosError::invalidDrive, "C:\\FD"),
            "Invalid drive (drive C: is not mapped: set PAGELET_DRIVE_C to the directory that "
            "stands for it)");
  EXPECT_EQ(diagnostics::reason(100, "x"), "Read past end of file");
  EXPECT_EQ(diagnostics::reason(120, "x"), "error 120");
}

}  // namespace
}  // namespace pagelet

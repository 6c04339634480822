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

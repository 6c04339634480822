// The command line on Windows: the C run-time's argv went through the
// system's code page, so the words are taken from the wide command line.
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/internal.h"

namespace pagelet::platform {

std::vector<std::string> arguments(int /*argc*/, char** /*argv*/) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> result;
  if (wide == nullptr) {
    return result;
  }
  for (int i = 1; i < count; ++i) {
    result.push_back(win32::fromWide(wide[i]));
  }
  LocalFree(static_cast<HLOCAL>(wide));
  return result;
}

}  // namespace pagelet::platform

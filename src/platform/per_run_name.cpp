// The per-run names, written once for every system.
#include "platform/per_run_name.h"

#include "platform/platform.h"
#include "support/text.h"

namespace pagelet::platform {

std::string perRunName(std::uint32_t value) {
  return "PL" + upperAscii(hex8(value).substr(2)) + ".TMP";
}

namespace perRunNames {

int tryEach(std::uint32_t seed, const std::function<int(const std::string& name)>& create) {
  // Sixteen names that differ in their first hex digit and keep the rest of
  // the process id: another run's leftover costs a try, not the file.
  constexpr std::uint32_t attempts = 16;
  for (std::uint32_t attempt = 0; attempt < attempts; ++attempt) {
    const int code = create(perRunName(seed + (attempt << 20U)));
    if (code != taken) {
      return code;
    }
  }
  return dosError::fileExists;
}

}  // namespace perRunNames

}  // namespace pagelet::platform

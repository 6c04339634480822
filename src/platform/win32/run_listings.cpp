// The run's listings on Windows: the system finds a name in any case
// itself, so a run keeps no listing.
#include "platform/platform.h"

namespace pagelet::platform {

RunListings::RunListings() = default;
RunListings::~RunListings() = default;

}  // namespace pagelet::platform

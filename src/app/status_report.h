// --status: what waits, as the same command line and environment would find
// it, for a sysop or a monitor to look at. It changes nothing and opens
// nothing for writing.
#pragma once

#include "app/run_values.h"

namespace pagelet {

// Shows per fax log the ledger knows (and the one the command line finds)
// its place, a fax or a log left unfinished, and the faxes that wait; the
// exit code: 0 where nothing waits and nothing is unfinished, else 7.
int showStatus(const RunValues& run);

}  // namespace pagelet

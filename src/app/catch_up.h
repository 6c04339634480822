// Catch-up: every fax line a log gained since the runs before looked at it is
// announced, oldest first, each with its own record, entry and message, and
// the log is looked at again before the run ends. With /D the log is taken
// aside first (renamed in its own directory, where the fax receiver then
// starts a new one), so that no line appended meanwhile is erased unannounced.
#pragma once

#include <cstddef>

#include "app/fax_ledger.h"
#include "app/locate_files.h"
#include "app/process_fax.h"
#include "app/run_progress.h"
#include "app/run_values.h"

namespace pagelet {

// The most faxes one run announces; the next run goes on after them.
inline constexpr std::size_t faxesPerRun = 32;

// Under the ledger's lock, after the faxes a dead run left (`earlier`) were
// finished. Ends the run with 10 where nothing was new (none announced, none
// finished), with 4 where the log holds no fax line. A dry run reports what
// the run would announce and ends as the run would; `noFax` is set where it
// shows an example fax, as the log holds none.
void catchUp(const RunValues& run, LocatedFiles& files, FaxLedger& ledger, EarlierWork earlier,
             ToneFunction tone, RunProgress& progress, bool& noFax);

}  // namespace pagelet

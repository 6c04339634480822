// The processing sequence: the duplicate check, the checks that every chosen
// output can be made, then each chosen output in its fixed order. A failure
// part way ends the run at once; what was written stays, and the progress
// tells what is left.
#pragma once

#include "app/fax_ledger.h"
#include "app/locate_files.h"
#include "app/run_progress.h"
#include "app/run_values.h"

namespace pagelet {

// How a tone reaches the speaker; the platform's by default.
using ToneFunction = void (*)(unsigned frequencyHz, unsigned durationMs);

// 800 Hz for 150 ms, then 600 Hz for 100 ms.
void beep(ToneFunction tone);

// Under the ledger's lock, after the faxes a dead run left (`finished` of
// them) were finished. A dry run stops before the "Added" line and reports
// what it would write.
void processFax(const RunValues& run, const LocatedFiles& files, FaxLedger& ledger, int finished,
                ToneFunction tone, RunProgress& progress);

}  // namespace pagelet

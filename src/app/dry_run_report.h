// What a dry run (--dry-run) shows instead of writing: where each file lies,
// the duplicate verdict, and the bytes each output would get.
#pragma once

#include <optional>

#include "app/announcement.h"
#include "app/locate_files.h"
#include "app/preflight.h"
#include "app/run_values.h"
#include "mailer/inbound_history.h"

namespace pagelet {

// The files by their DOS names and host paths, those a run would create,
// and whether the fax counts as the one already announced.
// `historyHoldsAny`: the history holds a record already.
void reportFilesAndVerdict(const RunValues& run, const LocatedFiles& files, const FaxRecord& fax,
                           bool historyHoldsAny, bool duplicate);

// What each output the options ask for would get, once every check held.
void reportOutputs(const RunValues& run, const LocatedFiles& files,
                   const Announcement& announcement, const OutputPlan& plan);

}  // namespace pagelet

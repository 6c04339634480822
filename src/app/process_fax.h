// The processing sequence of one fax: the checks that every chosen output
// can be made, then each chosen output in its fixed order. A failure part way
// ends the run at once; what was written stays, the ledger holds what is
// left, and the progress tells it.
#pragma once

#include <vector>

#include "app/fax_ledger.h"
#include "app/locate_files.h"
#include "app/run_progress.h"
#include "app/run_values.h"
#include "faxlog/log_lines.h"
#include "mailer/inbound_history.h"

namespace pagelet {

// How a tone reaches the speaker; the platform's by default.
using ToneFunction = void (*)(unsigned frequencyHz, unsigned durationMs);

// 800 Hz for 150 ms, then 600 Hz for 100 ms.
void beep(ToneFunction tone);

// "Error ══► Last entry in FrontDoor inbound history is a duplicate!", exit 10.
[[noreturn]] void refuseDuplicate();

// The history record the fax of a log line gets.
HistoryRecord historyRecordOf(const RunValues& run, std::string_view line);

// Announces the fax of `line` under the ledger's lock: the record it gets is
// returned, for the duplicate verdict of the lines after it. With /I,
// `history` is the history file's opening where one is held (the append uses
// and closes it), else one is made; without /I it is closed. `onPurpose`, where not empty, is said
// on standard error once the checks held: the fax was announced before, and "/\" asks for it again.
HistoryRecord announceFax(const RunValues& run, const LocatedFiles& files, const LogLine& line,
                          platform::File& history, FaxLedger& ledger, ToneFunction tone,
                          RunProgress& progress, std::string_view onPurpose = {});

// A dry run's report on the first fax the run would announce (an example
// where the log holds none): the files, the verdict, the checks and what each
// output would get. `history` is the history's newest records.
void reportFax(const RunValues& run, const LocatedFiles& files, const LogLine& line,
               const std::vector<HistoryRecord>& history, bool duplicate);

}  // namespace pagelet

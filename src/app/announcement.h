// The fax's outputs as values, each composed once by the subsystem that owns
// its layout: the writers make exactly these, and the dry run shows exactly
// these, so the two can never tell different stories.
#pragma once

#include <optional>
#include <string>

#include "app/preflight.h"
#include "app/run_values.h"
#include "mailer/inbound_history.h"
#include "mailer/last_call.h"
#include "mailer/setup_record.h"
#include "netmail/cover_message.h"
#include "support/fax_record.h"

namespace pagelet {

struct Announcement {
  HistoryRecord history;                // /I, and the source of the last call's fields
  std::string mailerLogEntry;           // /L
  std::optional<CoverMessage> message;  // /M
  LastCallFields lastCall;              // /C
};

// `history` is the record the duplicate check compared; `plan` what the
// checks found (SETUP.FD there when /L or /M is asked for). The message is
// dated now and takes the next MSGID serial now (a dry run shows the time's).
Announcement composeAnnouncement(const RunValues& run, const FaxRecord& fax,
                                 const HistoryRecord& history, OutputPlan& plan);

}  // namespace pagelet

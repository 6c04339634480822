/*
 * Composes all of one fax's outputs as values, passing the same history record on to the last-call
 * fields.
 */
#include "app/announcement.h"

#include <cstdint>

#include "mailer/mailer_log.h"
#include "netmail/message_numbering.h"
#include "platform/platform.h"

namespace pagelet {

Announcement composeAnnouncement(const RunValues& run, const FaxRecord& fax,
                                 const HistoryRecord& history, OutputPlan& plan) {
  Announcement announcement;
  announcement.history = history;
  announcement.mailerLogEntry = mailerLogEntry(fax, run.startDate);
  // Otherwise the message stays empty and no serial is taken.
  if (run.options.writeNetmail && plan.setup) {
    // Taken before the first write: a serial no message ends up carrying is
    // only skipped.
    const std::uint32_t msgid =
        plan.msgidSerial ? plan.msgidSerial->take() : platform::msgidValue();
    announcement.message =
        composeCoverMessage(fax, *plan.setup, messageDateText(platform::localNow()), msgid);
  }
  // The year is that of the run's start, while the message above is dated by the clock now, so
  // past midnight the two can differ.
  announcement.lastCall = lastCallFields(history, fax, run.startDate.year);
  return announcement;
}

}  // namespace pagelet

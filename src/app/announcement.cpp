#include "app/announcement.h"

#include "mailer/mailer_log.h"
#include "netmail/message_numbering.h"
#include "platform/platform.h"

namespace pagelet {

Announcement composeAnnouncement(const RunValues& run, const FaxRecord& fax,
                                 const HistoryRecord& history,
                                 const std::optional<SetupRecord>& setup) {
  Announcement announcement;
  announcement.history = history;
  announcement.mailerLogEntry = mailerLogEntry(fax, run.startDate);
  if (run.options.writeNetmail && setup) {
    announcement.message = composeCoverMessage(fax, *setup, messageDateText(platform::localNow()),
                                               platform::msgidValue());
  }
  announcement.lastCall = lastCallFields(history, fax, run.startDate.year);
  return announcement;
}

}  // namespace pagelet

// Catch-up: every fax line a log gained since the runs before looked at it is
// announced, oldest first, each with its own record, entry and message, and
// the log is looked at again before the run ends. With /D the log is taken
// aside first (renamed in its own directory, where the fax receiver then
// starts a new one), so that no line appended meanwhile is erased unannounced.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/fax_ledger.h"
#include "app/locate_files.h"
#include "app/process_fax.h"
#include "app/run_progress.h"
#include "app/run_values.h"
#include "faxlog/new_lines.h"
#include "mailer/inbound_history.h"
#include "platform/platform.h"

namespace pagelet {

// The most faxes one run announces; the next run goes on after them.
inline constexpr std::size_t faxesPerRun = 32;

// The fax lines among the new lines that no run announced yet, oldest first:
// what a run would announce.
std::vector<const LogLine*> faxesToAnnounce(const NewLines& found,
                                            const AnnouncedBefore& announcedBefore);

class CatchUp {
 public:
  // Under the ledger's lock, after the faxes a dead run left (`earlier`)
  // were finished.
  CatchUp(const RunValues& run, LocatedFiles& files, FaxLedger& ledger, EarlierWork earlier,
          ToneFunction tone, RunProgress& progress);

  // The first look at the log, before SETUP.FD is read and any file is
  // created: ends the run with 4 where it cannot be opened or holds no fax
  // line (a dry run goes on with an example fax; `noFax` is set then).
  void firstLook(bool& noFax);

  // Announces every new fax, looking at the log again until nothing new is
  // in it. Ends the run with 10 where nothing was new (none announced, none
  // finished). A dry run reports what the run would announce and ends as the
  // run would.
  void announceAll();

 private:
  bool madeAnything() const { return earlier_.finishedFax || announced_ > 0 || erasedAny_; }
  std::size_t left() const { return faxesPerRun - announced_; }
  bool announcedBefore(std::string_view line) const;
  std::optional<NewLines> read(const std::string& path, bool report);
  void finishTakenLogs();
  bool holdsNewFax(const NewLines& found) const;
  void announceLines(const NewLines& found);
  // True once the taken log is erased.
  bool announceTaken(const std::string& taken, bool warnSkipped);
  std::string takeAside(const std::string& path);
  int renameAside(const std::string& path);
  void warnWaiting(const std::string& path, std::size_t waiting) const;
  [[noreturn]] void reportExample();
  [[noreturn]] void reportDryRun(const NewLines& found);
  void announceNewestAgain();

  const RunValues& run_;
  const OptionSettings& options_;
  LocatedFiles& files_;
  FaxLedger& ledger_;
  EarlierWork earlier_;
  ToneFunction tone_;
  RunProgress& progress_;
  bool again_;
  // The history's newest records, with those this run adds: what each new
  // fax is compared with.
  std::vector<HistoryRecord> history_;
  platform::File historyFile_;  // the opening of that reading, for the first append
  std::optional<NewLines> first_;
  std::size_t announced_ = 0;
  bool erasedAny_ = false;
};

}  // namespace pagelet

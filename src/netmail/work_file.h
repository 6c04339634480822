// The netmail work file: the message is written whole to a file this run
// alone holds, then filed under its number (message_filing.h).
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace pagelet {

// PAGELET.TMP in the netmail directory, the work file a message is written to.
std::string workFilePath(const std::string& netmailDir);

// The end of a run whose netmail work file cannot be created: the line on
// standard error (standard output says nothing) and exit 2.
[[noreturn]] void stopForWorkFile(int code, const std::string& path);

// This run's work file in the netmail directory, taken before anything is
// written so that a directory that refuses it ends the run first (exit 2, as
// the writer gives it), and held until the message is filed. One that goes
// unused is removed again.
class WorkFile {
 public:
  explicit WorkFile(const std::string& netmailDir);
  // The work file a run that died left at `path`, taken again to finish its
  // message; none when another live run holds that name (an I/O stop for
  // any other failure).
  static std::optional<WorkFile> takeOver(const std::string& path);
  ~WorkFile();
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;
  WorkFile(WorkFile&& other) noexcept = default;
  WorkFile& operator=(WorkFile&& other) noexcept = default;

  platform::File& file() { return file_; }
  const std::string& path() const { return path_; }

  // Once the ledger names it: a failure no longer removes it, since a work
  // file that is gone means the message was filed. The next run writes it
  // whole again and files it.
  void keepOnFailure() { keep_ = true; }
  bool keptOnFailure() const { return keep_; }

 private:
  WorkFile() = default;
  platform::File file_;
  std::string path_;
  bool keep_ = false;
};

}  // namespace pagelet

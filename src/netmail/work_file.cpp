#include "netmail/work_file.h"

#include <cstdint>
#include <string_view>

#include "dos/stop_report.h"
#include "platform/platform.h"
#include "support/exit_codes.h"
#include "support/run_stop.h"

namespace pagelet {
namespace {

constexpr std::string_view workFileName = "PAGELET.TMP";

// How many per-run work names are tried when other runs hold them.
constexpr int workNameAttempts = 64;

// Opens the work file in the netmail directory and returns its path. Exit 2,
// with nothing printed, when it cannot be created.
std::string openWorkFileIn(platform::File& work, const std::string& netmailDir) {
  std::string path = workFilePath(netmailDir);
  int result = platform::openWorkFile(work, path);
  const std::uint32_t base = platform::msgidValue();
  for (int attempt = 0; result == platform::dosError::lockViolation && attempt < workNameAttempts;
       ++attempt) {
    // A name of this run's own, for when another task is filing through
    // PAGELET.TMP at this moment.
    path = netmailDir + platform::perRunName(base + static_cast<std::uint32_t>(attempt));
    result = platform::openWorkFile(work, path);
  }
  if (result != 0) {
    stopForWorkFile(result, path);
  }
  return path;
}

}  // namespace

std::string workFilePath(const std::string& netmailDir) {
  return netmailDir + std::string(workFileName);
}

void stopForWorkFile(int code, const std::string& path) {
  // Standard output says nothing here at all.
  StopReport report;
  report.diagnostic = failedOnFile("cannot create the netmail work file", path, code);
  if (code == platform::dosError::lockViolation) {
    report.diagnostic += " (held by other runs)";
  }
  stopRun(exitCannotCreateWorkFile, report);
}

WorkFile::WorkFile(const std::string& netmailDir) : path_(openWorkFileIn(file_, netmailDir)) {}

std::optional<WorkFile> WorkFile::takeOver(const std::string& path) {
  WorkFile work;
  const int result = platform::openWorkFile(work.file_, path);
  if (result == platform::dosError::lockViolation) {
    return std::nullopt;
  }
  ioCheck(result, path);
  work.path_ = path;
  return work;
}

WorkFile::~WorkFile() {
  if (!file_.isOpen()) {
    return;
  }
  if (keep_) {
    (void)file_.close();
  } else {
    (void)platform::discardWorkFile(file_, path_);
  }
}

}  // namespace pagelet

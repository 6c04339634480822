/*
 * Builds the installation that the end-to-end tests run the program on, and the texts they expect
 * back. The constructor lays down directories, a setup file and a fax log, so a test changes only
 * what its case needs. Setup edits stay in memory until writeSetup() puts them on disk. Each run()
 * takes its arguments, directory and environment from options(), which also supplies the drive
 * mapping for path conversion.
 */
#include "e2e/frontdoor_tree.h"

namespace pagelet::test {

FrontDoorTree::FrontDoorTree() {
  // This also makes the parents, drive C: and FD, which the setup file written below needs.
  std::filesystem::create_directories(netmailDir());
  std::filesystem::create_directories(fdDir() / "FAX");
  std::filesystem::create_directories(faxLogDir());
  std::filesystem::create_directories(workDir());
  setup_.logFilePath = "C:\\FD\\FD.LOG";
  setup_.inboundDir = "C:\\FD\\FAX\\";
  setup_.netmailDir = "C:\\FD\\NETMAIL\\";
  writeSetup();
  // One fax line with default fields, so a fresh tree already has a fax to announce.
  writeFaxLog({faxLogLine(FaxLine{})});
}

void FrontDoorTree::writeSetup() const {
  writeSetupFile(fdDir() / "SETUP.FD", setup_);
}

void FrontDoorTree::writeFaxLog(const std::vector<std::string>& lines) const {
  std::string content;
  for (const std::string& line : lines) {
    // The last line gets its CR LF too; an empty list gives empty content.
    content += line + "\r\n";
  }
  writeFile(faxLog(), content);
}

RunOptions FrontDoorTree::options(std::vector<std::string> args, const std::string& task) const {
  RunOptions options;
  options.args = std::move(args);
  options.cwd = workDir();
  options.env = {
      {"FD", "C:\\FD"}, {"PATH", faxLogDir().string()}, {"PAGELET_DRIVE_C", driveC().string()}};
  // With an empty task the variable is left out altogether, not set to an empty value.
  if (!task.empty()) {
    options.env["TASK"] = task;
  }
  return options;
}

std::string FrontDoorTree::pathText(const std::filesystem::path& path) const {
  // Only the environment of these options is used, for its drive mapping; nothing is run.
  return onWindows() ? windowsPathOf(path, options({}).env) : path.string();
}

std::string FrontDoorTree::shownPath(const std::filesystem::path& path) const {
  std::string text = pathText(path);
  if (onWindows()) {
    for (char& c : text) {
      // Only ASCII letters change: 'f' (102) becomes 102 - 97 + 65 = 70, 'F'. Digits, separators
      // and bytes above 127 stay.
      c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  return text;
}

RunResult FrontDoorTree::run(std::vector<std::string> args, const std::string& task) const {
  return runPagelet(options(std::move(args), task));
}

std::string banner() {
  // Tests compare whole output with this text plus what follows, so its line ends count.
  return "\nPagelet+ " PAGELET_VERSION "GA (Oct 15th); BGFax FaxLog " + utf8Arrow +
         " FrontDoor inbound History\n"
         "Announces received faxes in FrontDoor's history, log, last call and netmail\n"
         "\n";
}

std::string helpScreen(const std::string& task) {
  std::string heading = task.empty()
                            ? "Running Pagewatch in a single-line environment\n"
                            : "Running Pagewatch in a multi-line environmnet (line=" + task + ")\n";
  return heading +
         "\n"
         "Command syntax:  PAGELET.EXE <options>\n"
         "\n"
         "  Options\n"
         "    /v  Display version information.\n"
         "    /h  Display syntax help.\n"
         "\n"
         "    /i  Place Fax-info in FrontDoor Inbound History\n"
         "    /l  Place Fax-info in FrontDoor Logfile\n"
         "    /c  Place Fax-info in FrontDoor Lastcall.fd file\n"
         "    /m  Create a netmail message with a Fax Cover message\n"
         "    /b  Make a \"BeepBoop\" when a Fax has been processed\n"
         "    /f  Where the BGFax logfile is (e.g. PAGELET /Fu:\\fax)\n"
         "    /d  Deletes BGFax logfile when Pagelet is finished\n"
         "    --dry-run  Show what a run would write and where; change no file\n"
         "    --status   Show what waits in the fax log and the ledger; change no file\n"
         "    --help     Display syntax help.\n"
         "    --version  Display version information.\n";
}

}  // namespace pagelet::test

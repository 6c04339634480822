#include "app/command_line.h"

#include <array>

#include "dos/console.h"
#include "dos/diagnostics.h"
#include "support/exit_codes.h"
#include "support/run_stop.h"
#include "support/text.h"

namespace pagelet {
namespace {

enum class LongAction { dryRun, status, help, version };

// The options that are words, not letters: taken as --x, -x or /x in any
// case, and never read as their first letter (/dry-run is no /D, which
// erases the fax log). One row each, with its line on the help screen, which
// follows the letters' lines.
struct LongOption {
  std::string_view name;  // upper case, without its prefix
  LongAction action;
  std::string_view helpLine;
};

constexpr std::array longOptions = {
    LongOption{"DRY-RUN", LongAction::dryRun,
               "    --dry-run  Show what a run would write and where; change no file"},
    LongOption{"STATUS", LongAction::status,
               "    --status   Show what waits in the fax log and the ledger; change no file"},
    LongOption{"HELP", LongAction::help, "    --help     Display syntax help."},
    LongOption{"VERSION", LongAction::version, "    --version  Display version information."},
};

// The long option a word spells, if any: "--dry-run", "-Dry-Run", "/DRY-RUN".
const LongOption* longOptionOf(const std::string& parameter) {
  const std::string upper = upperAscii(parameter);
  std::string_view name(upper);
  if (name.starts_with("--")) {
    name.remove_prefix(2);
  } else if (name.starts_with('-') || name.starts_with('/')) {
    name.remove_prefix(1);
  } else {
    return nullptr;
  }
  for (const LongOption& option : longOptions) {
    if (name == option.name) {
      return &option;
    }
  }
  return nullptr;
}

}  // namespace

void showHelp(std::string_view taskSuffix) {
  if (taskSuffix.empty()) {
    console::line("Running Pagewatch in a single-line environment");
  } else {
    // "environmnet" is how the program has always spelled it; batch files may grep for it.
    console::line("Running Pagewatch in a multi-line environmnet (line=" + std::string(taskSuffix) +
                  ")");
  }
  console::line();
  console::line("Command syntax:  PAGELET.EXE <options>");
  console::line();
  console::line("  Options");
  console::line("    /v  Display version information.");
  console::line("    /h  Display syntax help.");
  console::line();
  console::line("    /i  Place Fax-info in FrontDoor Inbound History");
  console::line("    /l  Place Fax-info in FrontDoor Logfile");
  console::line("    /c  Place Fax-info in FrontDoor Lastcall.fd file");
  console::line("    /m  Create a netmail message with a Fax Cover message");
  console::line("    /b  Make a \"BeepBoop\" when a Fax has been processed");
  console::line("    /f  Where the BGFax logfile is (e.g. PAGELET /Fu:\\fax)");
  console::line("    /d  Deletes BGFax logfile when Pagelet is finished");
  for (const LongOption& option : longOptions) {
    console::line(option.helpLine);
  }
}

namespace {

void reportInvalid(const std::string& parameter, std::string_view taskSuffix) {
  console::write("Invalid parameter: ");
  console::setAttribute(console::lightRed);
  console::line(parameter);
  console::line();
  console::setAttribute(console::lightGrey);
  showHelp(taskSuffix);
}

// Standard error names each word that does less than it seems to: the
// screen shows nothing for them, and the exit code stays as it is.
void warnSkipped(const std::string& parameter) {
  diagnostics::line(diagnostics::quoted(parameter) + " is skipped: an option starts with / or -");
}

void warnOptionCut(const std::string& parameter, char option) {
  diagnostics::line(diagnostics::quoted(parameter) + " is read as /" + std::string(1, option) +
                    ": give each option as a word of its own");
}

void warnInvalid(const std::string& parameter) {
  diagnostics::line(diagnostics::quoted(parameter) + " is no option: nothing was announced");
}

}  // namespace

OptionSettings parseCommandLine(const std::vector<std::string>& parameters,
                                std::string_view taskSuffix) {
  OptionSettings options;
  bool stop = false;
  bool invalid = false;
  if (parameters.empty()) {
    showHelp(taskSuffix);
    stop = true;
  }
  for (const std::string& parameter : parameters) {
    if (parameter.empty() || (parameter[0] != '/' && parameter[0] != '-')) {
      warnSkipped(parameter);
      continue;
    }
    // Before the letters: "--help" does what "/?" does, "--version" what "/V" does.
    if (const LongOption* longOption = longOptionOf(parameter); longOption != nullptr) {
      switch (longOption->action) {
        case LongAction::dryRun:
          options.dryRun = true;
          break;
        case LongAction::status:
          options.status = true;
          break;
        case LongAction::help:
          showHelp(taskSuffix);
          stop = true;
          break;
        case LongAction::version:
          stop = true;
          break;
      }
      continue;
    }
    // A bare "/" or "-" carries no option character: it is reported like an unknown one.
    const char option = parameter.size() > 1 ? upperAscii(parameter[1]) : '\0';
    // "/I/L/M/C" and "/ILMC" do /I alone. /F reads on behind its letter,
    // and "/Help" or "/Version" does what it says.
    const bool readsOneLetter = std::string_view("ILCMBD\\").find(option) != std::string_view::npos;
    if (readsOneLetter && parameter.size() > 2) {
      warnOptionCut(parameter, option);
    }
    switch (option) {
      case 'V':
        stop = true;
        break;
      case 'H':
      case '?':
        showHelp(taskSuffix);
        stop = true;
        break;
      case 'I':
        options.addToInboundHistory = true;
        break;
      case 'L':
        options.addToMailerLog = true;
        break;
      case 'C':
        options.updateLastCall = true;
        break;
      case 'M':
        options.writeNetmail = true;
        break;
      case 'B':
        options.beepWhenDone = true;
        break;
      case 'F':
        options.faxLogDirList = parameter.substr(2);
        break;
      case 'D':
        options.deleteFaxLog = true;
        break;
      case '\\':
        options.skipDuplicateCheck = true;
        break;
      default:
        reportInvalid(parameter, taskSuffix);
        warnInvalid(parameter);
        invalid = true;
        break;
    }
  }
  // A batch file or a service manager that reads 0 as "announced" must not
  // take a mistyped option for that.
  if (invalid) {
    endRun(exitInvalidSetting);
  }
  if (stop) {
    endRun(exitDone);
  }
  return options;
}

}  // namespace pagelet

#include "app/run_progress.h"

#include <string_view>
#include <vector>

#include "dos/diagnostics.h"

namespace pagelet {
namespace {

// How the explanation names each output, in Output's order.
struct OutputNames {
  std::string_view made;     // where the fax is
  std::string_view missing;  // what is to be added
};

constexpr std::array<OutputNames, 5> outputNames = {{
    {"the inbound history", "the history record"},
    {"the log", "the log entry"},
    {"a netmail message", "the message"},
    {"", "the erase of the fax log"},
    {"the last call", "the last call"},
}};

// Whether the command line asks for the output.
bool optionAsksFor(const OptionSettings& options, Output output) {
  switch (output) {
    case Output::history:
      return options.addToInboundHistory;
    case Output::mailerLog:
      return options.addToMailerLog;
    case Output::message:
      return options.writeNetmail;
    case Output::faxLogErased:
      return options.deleteFaxLog;
    case Output::lastCall:
      return options.updateLastCall;
  }
  return false;
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string_view>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      text += i + 1 == items.size() ? " and " : ", ";
    }
    text += items[i];
  }
  return text;
}

}  // namespace

void RunProgress::begin(const OptionSettings& options) {
  begun_ = true;
  options_ = options;
  made_ = {};
}

void RunProgress::made(Output output) {
  made_[static_cast<std::size_t>(output)] = true;
}

void RunProgress::end() {
  begun_ = false;
}

std::string RunProgress::unfinishedText() const {
  if (!begun_) {
    return {};
  }
  std::vector<std::string_view> made;
  std::vector<std::string_view> missing;
  bool erased = false;
  for (std::size_t i = 0; i < outputCount; ++i) {
    const auto output = static_cast<Output>(i);
    if (!optionAsksFor(options_, output)) {
      continue;
    }
    if (made_[i]) {
      if (output == Output::faxLogErased) {
        erased = true;
      } else {
        made.push_back(outputNames[i].made);
      }
    } else {
      missing.push_back(outputNames[i].missing);
    }
  }
  if (missing.empty()) {
    return {};
  }
  // The ledger holds the fax and what is left: no command to type.
  std::string text =
      made.empty() ? std::string("the fax is not announced yet") : "the fax is in " + listed(made);
  if (erased) {
    text += " and the fax log is erased";
  }
  return text + "; the next run makes " + listed(missing) +
         " (the same command again, or the next fax's run)";
}

void RunProgress::explainIfUnfinished() const {
  if (const std::string text = unfinishedText(); !text.empty()) {
    diagnostics::line(text);
  }
}

}  // namespace pagelet

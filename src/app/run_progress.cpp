#include "app/run_progress.h"

#include <string_view>
#include <vector>

#include "dos/diagnostics.h"

namespace pagelet {
namespace {

struct OutputWords {
  std::string_view made;     // where the fax is
  std::string_view missing;  // what is to be added
  std::string_view option;
};

constexpr std::array<OutputWords, 5> words = {{
    {"the inbound history", "the history record", "/I"},
    {"the log", "the log entry", "/L"},
    {"a netmail message", "the message", "/M"},
    {"", "", "/D"},
    {"the last call", "the last call", "/C"},
}};

bool asked(const OptionSettings& options, Output output) {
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

// A word the shell or cmd would split at its blanks is given in quotes.
std::string commandWord(const std::string& word) {
  if (word.find(' ') == std::string::npos) {
    return word;
  }
  // Appended piece by piece: g++ 12 gives a false -Wrestrict on "x" + std::string at -O3.
  std::string quoted(1, '"');
  quoted += word;
  quoted += '"';
  return quoted;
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

std::string RunProgress::unfinishedText() const {
  if (!begun_) {
    return {};
  }
  std::vector<std::string_view> made;
  std::vector<std::string_view> missing;
  std::string options;
  for (std::size_t i = 0; i < outputCount; ++i) {
    const auto output = static_cast<Output>(i);
    if (!asked(options_, output)) {
      continue;
    }
    if (made_[i]) {
      if (output != Output::faxLogErased) {
        made.push_back(words[i].made);
      }
      continue;
    }
    if (output != Output::faxLogErased) {
      missing.push_back(words[i].missing);
    }
    options += " ";
    options += words[i].option;
  }
  if (options.empty()) {
    return {};
  }
  const bool erased = made_[static_cast<std::size_t>(Output::faxLogErased)];
  std::string text =
      made.empty() ? std::string("the fax is not announced yet") : "the fax is in " + listed(made);
  if (erased) {
    // The fax is known only from the log: what is left cannot be made again.
    return text + " and the fax log is erased; " + listed(missing) + " cannot be made without it";
  }
  // The history record, once written, would make the finishing run a duplicate.
  const bool skipCheck =
      options_.skipDuplicateCheck || made_[static_cast<std::size_t>(Output::history)];
  std::string command = std::string("pagelet") + (skipCheck ? " /\\" : "") + options;
  if (!options_.faxLogDirList.empty()) {
    command += ' ';
    command += commandWord(std::string("/F") + options_.faxLogDirList);
  }
  text += "; to ";
  if (!missing.empty()) {
    text += "add " + listed(missing);
  }
  if (!made_[static_cast<std::size_t>(Output::faxLogErased)] && options_.deleteFaxLog) {
    text += missing.empty() ? "erase the fax log" : " and erase the fax log";
  }
  return text + ", run: " + command;
}

void RunProgress::explainIfUnfinished() const {
  if (const std::string text = unfinishedText(); !text.empty()) {
    diagnostics::line(text);
  }
}

}  // namespace pagelet

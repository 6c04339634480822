// What the processing sequence has made so far, so that a run that ends
// part way (a full disk, an I/O error) can say which outputs it made and that
// the next run makes the rest, from what the ledger holds.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "app/run_values.h"

namespace pagelet {

// In the order the sequence makes them.
enum class Output : std::size_t { history, mailerLog, message, faxLogErased, lastCall };

class RunProgress {
 public:
  // The outputs are being made from now on, as the options ask.
  void begin(const OptionSettings& options);
  void made(Output output);
  // Every output of that fax is made.
  void end();

  // "the fax is in the inbound history and the log; the next run makes the
  // message and the last call (the same command again, or the next fax's
  // run)"; empty when the run had not begun its outputs or made them all.
  std::string unfinishedText() const;
  // Writes that line on standard error, if there is one.
  void explainIfUnfinished() const;

 private:
  static constexpr std::size_t outputCount = 5;
  bool begun_ = false;
  OptionSettings options_;
  std::array<bool, outputCount> made_{};
};

}  // namespace pagelet

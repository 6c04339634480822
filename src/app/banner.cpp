/*
 * Prints the start-up banner on the console, switching colours between its parts.
 */
#include "app/banner.h"

#include <string>

#include "dos/console.h"
#include "support/concat.h"
#include "support/version.h"

namespace pagelet {

void printBanner() {
  console::line();
  console::setAttribute(console::yellow);
  console::clearToEndOfLine();
  // The space after \x10 also ends the escape: a hex escape takes every hex digit that follows, F
  // included.
  console::write(concat(productName, " ", versionText,
                        " (Oct 15th); BGFax FaxLog \xCD\xCD\x10 FrontDoor inbound History"));
  console::setAttribute(console::lightCyan);
  console::line();
  console::line("Announces received faxes in FrontDoor's history, log, last call and netmail");
  console::line();
  console::setAttribute(console::lightGrey);
}

}  // namespace pagelet

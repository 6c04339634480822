#include "app/banner.h"

#include <string>

#include "dos/console.h"
#include "support/version.h"

namespace pagelet {

void printBanner() {
  console::line();
  console::setAttribute(console::yellow);
  console::clearToEndOfLine();
  // Appended piece by piece: g++ 12 at -O2 for i686 warns falsely of an
  // overlapping copy in the chain of '+'.
  std::string heading(productName);
  heading += ' ';
  heading += versionText;
  heading += " (Oct 15th); BGFax FaxLog \xCD\xCD\x10 FrontDoor inbound History";
  console::write(heading);
  console::setAttribute(console::lightCyan);
  console::line();
  console::line("Announces received faxes in FrontDoor's history, log, last call and netmail");
  console::line();
  console::setAttribute(console::lightGrey);
}

}  // namespace pagelet

// What a run remembers of the file system between its calls, so that path
// resolution asks the system nothing twice: the listings of the directories
// it has read, and the directories it has found on the way to its files.
// Everything is kept while a RunListings lives and dropped with it; outside
// one nothing is kept, and each question reads the directory afresh.
//
// What each memory may be taken for, and what not:
// - A directory found on disk stays found for the run, in the spelling found:
//   the run creates, renames and erases no directory.
// - A listing holds the names the directory had when it was read, with what
//   this run itself created, renamed and erased there since. A name found in
//   it is that file's spelling on disk. A name missing from it may have been
//   made since by another program: a listing read earlier never says a file
//   is absent. It says only that the directory is there.
// - That a file is absent is known only from a listing read now (listNow),
//   right after a look at the name found nothing.
// - A directory text resolved with every component on disk resolves the same
//   for the run: the directories found, the drive mappings and the current
//   directory all stay as they were.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pagelet::platform::posix::runListings {

// A name's standing in a directory's listing.
struct Listed {
  bool listed = false;  // there is a listing: the directory is there
  std::string onDisk;   // the name as spelled there; empty when it is not in it
};

// The name in the listing the run holds of `directory`, with no call to the
// system; `listed` is false when the run holds none.
Listed lookUpKept(std::string_view directory, std::string_view name);

// The name in a listing of `directory` read now, which the run then keeps in
// place of any it held; `listed` is false when the directory cannot be read.
// A name missing here is missing in every case at this moment.
Listed listNow(const std::string& directory, std::string_view name);

// Every name of `directory`, from the listing the run holds, or one read now
// (and kept); 0, or the DOS code of the failed reading.
int forEachName(const std::string& directory, const std::function<void(std::string_view)>& visit);

// A directory found on disk on the way to a path, by the resolved directory
// above it and its name as a text gave it; nullptr when none is remembered.
const std::string* foundDirectory(std::string_view parent, std::string_view name);
void rememberDirectory(std::string_view parent, std::string_view name, const std::string& resolved);

// The native directory a directory text (a path text up to and with the
// separator before its last name) resolved to, every component of it found
// on disk; nullptr when none is remembered. Kept as the directories found are:
// the run creates, renames and erases no directory, and changes neither its
// current directory nor a drive's mapping, so the text resolves the same for
// the rest of the run.
const std::string* resolvedDirectoryText(std::string_view directoryText);
void rememberDirectoryText(std::string_view directoryText, const std::string& resolved);

// A name this run created or removed, written into the listing of its
// directory when the run holds one.
void noteCreated(const std::string& nativePath);
void noteRemoved(const std::string& nativePath);

}  // namespace pagelet::platform::posix::runListings

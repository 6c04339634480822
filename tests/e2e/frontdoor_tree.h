// A small FrontDoor and BGFax installation in a scratch directory, laid out
// the DOS way and reached through the drive mapping C: -> <scratch>/c:
//   C:\FD\SETUP.FD, C:\FD\FD.LOG, C:\FD\NETMAIL\, C:\FD\FAX\   (the mailer)
//   <scratch>/c/BGFAX/FAXIN.LOG                                (on PATH)
//   <scratch>/work                                             (current directory)
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/run_pagelet.h"
#include "common/scratch.h"
#include "fixtures/frontdoor_fixture.h"

namespace pagelet::test {

class FrontDoorTree {
 public:
  FrontDoorTree();

  std::filesystem::path driveC() const { return scratch_ / "c"; }
  std::filesystem::path fdDir() const { return driveC() / "FD"; }
  std::filesystem::path netmailDir() const { return fdDir() / "NETMAIL"; }
  std::filesystem::path faxLogDir() const { return driveC() / "BGFAX"; }
  std::filesystem::path faxLog() const { return faxLogDir() / "FAXIN.LOG"; }
  std::filesystem::path workDir() const { return scratch_ / "work"; }
  std::filesystem::path root() const { return scratch_.path(); }

  SetupFields& setup() { return setup_; }
  void writeSetup() const;
  // Replaces the fax log with these lines, each ended by CR LF.
  void writeFaxLog(const std::vector<std::string>& lines) const;

  // A directory or file of the tree as the program is given it: the native
  // path, or on Windows the DOS path through the drive C: (C:\BGFAX).
  std::string pathText(const std::filesystem::path& path) const;
  // The same as the program shows it once expanded (upper-cased on Windows).
  std::string shownPath(const std::filesystem::path& path) const;

  // FD=C:\FD, PATH=<BGFAX dir>, the drive mapping; TASK only when given.
  RunOptions options(std::vector<std::string> args, const std::string& task = "") const;
  RunResult run(std::vector<std::string> args, const std::string& task = "") const;

 private:
  ScratchDir scratch_;
  SetupFields setup_;
};

// The bytes the program prints, as a UTF-8 console shows them.
std::string banner();
// The line before the first write of a run that announces the fax.
inline const std::string added =
    "Added Fax inbound call from BGFax Log " + utf8Arrow + " FrontDoor inbound history.\n";
// The line of a run refused as the newest history record's fax.
inline const std::string duplicate =
    "Error " + utf8Arrow + " Last entry in FrontDoor inbound history is a duplicate!\n";
std::string helpScreen(const std::string& task = "");

}  // namespace pagelet::test

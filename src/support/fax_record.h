// The fax record: the newest line of the fax log, cut into its fields. The
// fax log reader fills it once; every output reads it.
#pragma once

#include <cstdint>
#include <string>

namespace pagelet {

// Columns of the log line (counted from 1) are given beside each field.
struct FaxRecord {
  std::string line;             // the line as read (at most 255), which the ledger keeps
  std::int16_t month = 0;       // 1-2
  std::int16_t day = 0;         // 4-5
  std::string dayColumns;       // 4-5 as they stand, for the mailer log's heading
  std::int16_t hour = 0;        // 7-8
  std::int16_t minute = 0;      // 10-11
  std::string durationMinutes;  // 13-14
  std::string durationSeconds;  // 16-17
  std::string sizeText;         // 18-25
  std::string speed;            // 27-31
  std::string faxFile;          // 33-43
  std::string remoteId;         // 46-65
  std::string pages;            // 68-69
  std::string status;           // 72-79
};

}  // namespace pagelet

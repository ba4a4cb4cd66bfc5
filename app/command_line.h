// The switches for the provider's staff, who renew and check taxpayers' machines from scripts:
// /update, /check, /quiet, /delay:N and /?, written with "/" or "-", in any case; for the staff who
// deploy it, /yearly (a daily task renews once a year), and /check's /taxpayer:, /machine: and
// /report:. Without arguments the tool is the window it always was.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kp/taxpayer_identity.h"

namespace autoreg {

enum class RunKind {
  Window,  // no switches
  Update,  // the update without the window; only the final box
  Check,   // every step up to the name-list probe, changing nothing; a checklist box
  Usage,   // /?, or a command line we cannot take (then Bad says so)
};

struct CommandLine {
  RunKind kind = RunKind::Window;
  bool quiet = false;    // no banner, no box
  int delayMinutes = 0;  // /delay:N: wait a random 0 to N minutes before the run
  bool bad = false;      // an unknown switch, or switches that do not go together
  std::string offending;
  // /yearly, with /update: nothing to do when this year's file and year are already in place.
  bool yearly = false;
  // /taxpayer:T and /machine:N, with /check: the file to ask the server about, on a PC without
  // the invoicing system (both or neither).
  std::optional<TaxpayerIdentity> taxpayer;
  // /report:FILE, with /check: the checklist also goes there; "-" is the standard output.
  std::string reportPath;
};

// What /taxpayer: and /machine: take: a taxpayer number is 15 to 20 letters and digits, a
// machine number a few digits. Nothing else reaches a file name or the server's name list.
inline constexpr size_t kMaxGivenTaxpayerLength = 20;
inline constexpr int kMaxGivenMachineDigits = 5;

// The longest random start delay /delay takes, in minutes.
inline constexpr int kMaxDelayMinutes = 30;

// What the arguments after the program's name ask for.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The exit codes, the same for /update and /check, for a script to tell each outcome apart.
// 1 stays what it has always been: the program could not start at all.
enum ExitCode : int {
  kExitSuccess = 0,
  kExitInvoicingSystem = 2,  // invoicing system not found, or its database unreadable
  kExitSettings = 3,         // settings file missing or wrong
  kExitConnection = 4,       // cannot connect, log in or open a data connection
  kExitNotOnServer = 5,      // the registration file is not on the server
  kExitTransfer = 6,         // the transfer or writing the file failed
  kExitYear = 7,             // the year could not be written
  kExitCancelled = 8,
  kExitBadCommandLine = 9,
  kExitTimedOut = 10,  // the run did not end within its bound (kRunBound)
};

}  // namespace autoreg

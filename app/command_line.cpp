#include "app/command_line.h"

#include <algorithm>

#include "common/text.h"

namespace autoreg {

namespace {

// The minutes of /delay:N: 0 to kMaxDelayMinutes in plain digits, or -1.
int DelayMinutes(const std::string& text) {
  if (text.empty() || text.size() > 2) return -1;
  int minutes = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    minutes = minutes * 10 + (c - '0');
  }
  return minutes <= kMaxDelayMinutes ? minutes : -1;
}

// A value after "name:" in any case, or nothing when arg is not that switch.
std::optional<std::string> ValueOf(const std::string& name, const std::string& switchName) {
  const size_t n = switchName.size();
  if (name.size() <= n || !EqualsIgnoringAsciiCase(name.substr(0, n), switchName)) return {};
  return name.substr(n);
}

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsGivenTaxpayerNumber(const std::string& text) {
  return !text.empty() && text.size() <= kMaxGivenTaxpayerLength &&
         std::all_of(text.begin(), text.end(), IsAsciiAlnum);
}

// The machine number in plain digits, or -1.
int GivenMachineNumber(const std::string& text) {
  if (text.empty() || text.size() > kMaxGivenMachineDigits) return -1;
  int number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  const auto refuse = [&line](const std::string& arg) {
    if (!line.bad) line.offending = arg;
    line.bad = true;
  };
  bool update = false, check = false, usage = false, delay = false;
  std::optional<std::string> taxpayer;
  int machine = -1;
  bool machineGiven = false;
  for (const std::string& arg : args) {
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) {
      refuse(arg);
      continue;
    }
    const std::string name = arg.substr(1);
    if (EqualsIgnoringAsciiCase(name, "update")) {
      update = true;
    } else if (EqualsIgnoringAsciiCase(name, "check")) {
      check = true;
    } else if (EqualsIgnoringAsciiCase(name, "quiet")) {
      line.quiet = true;
    } else if (name.size() > 6 && EqualsIgnoringAsciiCase(name.substr(0, 6), "delay:")) {
      const int minutes = DelayMinutes(name.substr(6));
      if (minutes < 0) refuse(arg);
      delay = true;
      line.delayMinutes = std::max(minutes, 0);
    } else if (EqualsIgnoringAsciiCase(name, "yearly")) {
      line.yearly = true;
    } else if (const auto given = ValueOf(name, "taxpayer:")) {
      if (!IsGivenTaxpayerNumber(*given)) refuse(arg);
      taxpayer = *given;
    } else if (const auto given = ValueOf(name, "machine:")) {
      machine = GivenMachineNumber(*given);
      if (machine < 0) refuse(arg);
      machineGiven = true;
    } else if (const auto given = ValueOf(name, "report:")) {
      line.reportPath = *given;
    } else if (name == "?") {
      usage = true;
    } else {
      refuse(arg);
    }
  }
  // Quiet says how, not what: alone it asks for nothing. Renewing and checking in one run
  // would leave the script unsure which outcome the code reports.
  if (update && check) refuse("/update /check");
  if (line.quiet && !update && !check && !usage && !line.bad) refuse("/quiet");
  // A delay is for the scheduled runs; the window starts when a person asks.
  if (delay && !update && !check && !usage && !line.bad) refuse("/delay");
  // Once a year is a renewal's rule; a check asks the server every time.
  if (line.yearly && !update && !usage && !line.bad) refuse("/yearly");
  // The identity and the report are a check's: an update takes the taxpayer from the
  // invoicing system it writes into, never from a command line.
  if ((taxpayer || machineGiven) && !check && !usage && !line.bad) refuse("/taxpayer /machine");
  if (taxpayer.has_value() != machineGiven && !usage && !line.bad) refuse("/taxpayer /machine");
  if (!line.reportPath.empty() && !check && !usage && !line.bad) refuse("/report");
  if (taxpayer && machineGiven && !line.bad)
    line.taxpayer = TaxpayerIdentity{*taxpayer, machine, ""};
  if (line.bad || usage) {
    line.kind = RunKind::Usage;
  } else if (update) {
    line.kind = RunKind::Update;
  } else if (check) {
    line.kind = RunKind::Check;
  }
  return line;
}

}  // namespace autoreg

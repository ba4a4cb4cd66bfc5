#include "app/CommandLine.h"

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

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  const auto refuse = [&line](const std::string& arg) {
    if (!line.bad) line.offending = arg;
    line.bad = true;
  };
  bool update = false, check = false, usage = false, delay = false;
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

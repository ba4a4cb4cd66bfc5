#include "app/CommandLine.h"

#include "common/text.h"

namespace autoreg {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  const auto refuse = [&line](const std::string& arg) {
    if (!line.bad) line.offending = arg;
    line.bad = true;
  };
  bool update = false, check = false, usage = false;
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

#include "common/run_record.h"

#include <cstdio>

namespace autoreg {

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds < 0 ? 0.0 : seconds);
  return text;
}

RunRecord::RunRecord() : start_(std::chrono::steady_clock::now()) {}

double RunRecord::SecondsSinceStart() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void RunRecord::Add(const std::string& text) {
  const std::string stamp = "+" + SecondsText(SecondsSinceStart()) + " s  ";
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
    }
  }
  const std::string indent(stamp.size(), ' ');
  const std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < lines.size(); ++i) lines_.push_back((i == 0 ? stamp : indent) + lines[i]);
}

std::string RunRecord::Text() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::string out;
  for (const std::string& line : lines_) out += line + "\r\n";
  return out;
}

StepTime::StepTime(RunRecord& record, std::string what)
    : record_(record), what_(std::move(what)), began_(record.SecondsSinceStart()) {}

StepTime::~StepTime() {
  // Destructors are noexcept by default, so an escaping exception would terminate the program.
  try {
    record_.Add(what_ + "：" + SecondsText(record_.SecondsSinceStart() - began_) + " 秒");
  } catch (...) {
    // A record short of memory loses a line; the run it describes goes on.
  }
}

}  // namespace autoreg

#include "app/update/run_record.h"

#include "common/text.h"

namespace autoreg {

std::string SecondsText(double seconds) {
  return DurationText(std::chrono::duration<double>(seconds), DurationForm::Fixed);
}

RunRecord::RunRecord() : start_(std::chrono::steady_clock::now()) {}

double RunRecord::SecondsSinceStart() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

namespace {

std::string DroppedText(size_t count) {
  return "…… 另有 " + std::to_string(count) + " 行没有记下（每次运行的记录最多 256 KiB）";
}

std::string LineCutText(size_t bytes) {
  return "……（这一行共 " + std::to_string(bytes) + " 字节，只记下开头）";
}

}  // namespace

std::vector<std::string> RunRecord::Lines(const std::string& text) const {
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
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string& line = lines[i];
    if (line.size() > kMaxLineBytes) {
      // Cut at a character's start, so the line is still valid UTF-8.
      const size_t keep = Utf8CutPoint(line, kMaxLineBytes);
      line = line.substr(0, keep) + LineCutText(line.size());
    }
    line = (i == 0 ? stamp : indent) + line;
  }
  return lines;
}

void RunRecord::Add(const std::string& text) {
  std::vector<std::string> lines = Lines(text);
  const std::lock_guard<std::mutex> lock(mutex_);
  for (std::string& line : lines) {
    // Once one line was dropped, all later ones are too: the record never has a gap.
    if (dropped_ > 0 || bytes_ + line.size() + 2 > kMaxBytes) {
      ++dropped_;
      continue;
    }
    bytes_ += line.size() + 2;
    lines_.push_back(std::move(line));
  }
}

void RunRecord::AddFinal(const std::string& text) {
  std::vector<std::string> lines = Lines(text);
  const std::lock_guard<std::mutex> lock(mutex_);
  final_.clear();
  size_t bytes = 0;
  for (std::string& line : lines) {
    if (bytes + line.size() + 2 > kMaxFinalBytes) {
      // Cut at a character's start, so the last line is still valid UTF-8.
      const size_t keep =
          Utf8CutPoint(line, kMaxFinalBytes > bytes + 2 ? kMaxFinalBytes - bytes - 2 : 0);
      if (keep > 0) final_.push_back(line.substr(0, keep));
      break;
    }
    bytes += line.size() + 2;
    final_.push_back(std::move(line));
  }
}

std::string RunRecord::Text() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::string out;
  for (const std::string& line : lines_) out += line + "\r\n";
  if (dropped_ > 0) out += DroppedText(dropped_) + "\r\n";
  for (const std::string& line : final_) out += line + "\r\n";
  return out;
}

StepTime::StepTime(RunRecord& record, std::string what)
    : record_(record), what_(std::move(what)), began_(record.SecondsSinceStart()) {}

StepTime::~StepTime() {
  try {
    record_.Add(what_ + "：" + SecondsText(record_.SecondsSinceStart() - began_) + " 秒");
  } catch (...) {
    // A record short of memory loses a line; the run it describes goes on.
  }
}

}  // namespace autoreg

// The record of one update run that goes into autoreg.log, for the provider's hotline: what
// the tool found, every line it exchanged with the server, how long each step took and what
// the user was told. Lines may come from the window's thread and from the network work.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace autoreg {

class RunRecord {
 public:
  RunRecord();

  // One entry, stamped with the seconds since the run began ("+1.234 s"). A text of several
  // lines (CR, LF or both) becomes several lines, the later ones indented under the first;
  // other control characters become "?", so a server cannot forge lines of the record.
  // Once the record holds kMaxBytes, every further line is only counted.
  void Add(const std::string& text);
  // The run's outcome, what the user was told: kept after the limit too, at most
  // kMaxFinalBytes of it.
  void AddFinal(const std::string& text);

  // The record so far: one line each, CRLF after every line, as Notepad shows it; then, when
  // lines were dropped, how many; then the outcome.
  std::string Text() const;

  // A server that floods the exchange cannot make the log (or the memory) grow past this.
  static constexpr size_t kMaxBytes = 256 * 1024 - 8 * 1024;
  static constexpr size_t kMaxFinalBytes = 4 * 1024;
  // One line longer than this keeps its start only: a single endless line (a reply, a value
  // from the table) must not take the whole record's room and push every later line out.
  static constexpr size_t kMaxLineBytes = 8 * 1024;

  double SecondsSinceStart() const;

 private:
  const std::chrono::steady_clock::time_point start_;
  std::vector<std::string> Lines(const std::string& text) const;

  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<std::string> final_;
  size_t bytes_ = 0;
  size_t dropped_ = 0;
};

// Adds "<what>：<seconds> 秒" to the record when the scope ends, whichever way it ends.
class StepTime {
 public:
  StepTime(RunRecord& record, std::string what);
  ~StepTime();
  StepTime(const StepTime&) = delete;
  StepTime& operator=(const StepTime&) = delete;

 private:
  RunRecord& record_;
  std::string what_;
  double began_;
};

// Seconds as the record writes them: "0.250", "61.000".
std::string SecondsText(double seconds);

}  // namespace autoreg

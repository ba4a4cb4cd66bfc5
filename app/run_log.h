// The record of one run that goes into autoreg.log beside the executable, for the provider's
// hotline: a head line with the time, the version and how the run was asked for, the Windows
// version, the run's own lines, and what the user was shown. Windows only.
#pragma once

#include <string>

#include "app/update/run_record.h"

namespace autoreg {

class RunLog {
 public:
  // how: the way the run was asked for, as the log names it ("窗口", "/update", "/check").
  explicit RunLog(const std::string& how);
  // Appends the record to autoreg.log. A log that cannot be written changes nothing.
  ~RunLog();
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  RunRecord& Record() { return record_; }
  // What the user was shown in the end (or that nothing was shown).
  void Shown(const std::string& text);

 private:
  RunRecord record_;
};

}  // namespace autoreg

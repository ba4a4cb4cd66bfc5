// The one failure of a run, made where it happens: at which stage it stopped, what the user
// reads first, what happened, what whoever keeps the settings could change, the server's reply
// code, and whether it may pass by itself. Nothing above the place that made it adds to it or
// takes it apart: the boxes, the log and the check's list compose their texts from the fields.
#pragma once

#include <string>
#include <utility>

#include "common/errors.h"
#include "common/text.h"

namespace autoreg {

// Where a run stopped; a script reads it from the exit code (one table: ExitCodeFor).
enum class Stage {
  InvoicingSystem,  // not found, or its database unreadable
  Settings,         // autoreg.ini missing or wrong
  Connection,       // connect, log in, or the data connection
  NotOnServer,      // the server says it has no such file
  Transfer,         // the retrieval, or writing the file
  Year,             // the registry value
  Cancelled,
  TimedOut,  // the run's bound passed
};

class Failure : public Exception {
 public:
  struct Fields {
    Fields(Stage stage, std::string lead, std::string cause = {}, std::string advice = {},
           int code = 0, bool transient = false)
        : stage(stage),
          lead(std::move(lead)),
          cause(std::move(cause)),
          advice(std::move(advice)),
          code(code),
          transient(transient) {}

    Stage stage;
    // What the user reads first: what went wrong, in a sentence of ours.
    std::string lead;
    // What happened, where the lead does not say it all: our account of a wait or a refusal,
    // the server's or the system's own words. May be "".
    std::string cause;
    // What the provider's staff can change: a key of autoreg.ini, the mode in use, their
    // server's setting. A taxpayer cannot act on it: their box leaves it out and the log keeps
    // it. Never named in the lead or the cause. May be "".
    std::string advice;
    int code;        // the server's reply behind it, or 0
    bool transient;  // may pass by itself: a scheduled run tries again
  };

  explicit Failure(Fields fields)
      : Exception(JoinParts({fields.lead, fields.cause, fields.advice})),
        fields_(std::move(fields)) {}
  // A failure that is its lead alone.
  Failure(Stage stage, const std::string& lead) : Failure(Fields{stage, lead}) {}

  Stage Where() const { return fields_.stage; }
  const std::string& Lead() const { return fields_.lead; }
  const std::string& Cause() const { return fields_.cause; }
  const std::string& Advice() const { return fields_.advice; }
  int Code() const { return fields_.code; }
  bool Transient() const { return fields_.transient; }
  const Fields& All() const { return fields_; }
  // what(): every part, the advice last, as the log and the check's list show it.

 private:
  Fields fields_;
};

}  // namespace autoreg

// When a scheduled renewal tries again. A thousand PCs set to renew at 09:30 meet a server
// that takes a few dozen at once: it answers 421, refuses or resets connections, or lets them
// wait. Such a failure passes by itself, so a run with nobody watching waits and tries again,
// each PC a random while (exponential back-off with full jitter, so the retries spread out
// instead of coming back together). What will not pass by itself (530, no such file, a
// certificate, the settings) is not tried again. Portable: the clock, the sleep and the random
// source are the caller's, so tests run it without time passing.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <string>

#include "net/failure.h"

namespace autoreg {

// Whether what stopped an exchange may pass by itself, as the network layer decided where it
// happened (NetFailure::Transient): a 421 (the server full or closing), a 425 or 426 or a
// passive data connection that could not be made, a connection refused, reset or closed under
// us, a wait that ran out. Everything else is final: 530 and every other reply, a connect-back
// in active mode that never came, a reply that makes no sense, a certificate or TLS refusal,
// the user's cancel.
bool TransientCause(const net::NetFailure& e);

using RetryTime = std::chrono::steady_clock::time_point;
using Milliseconds = std::chrono::milliseconds;

struct Backoff {
  Milliseconds first;  // the longest the first wait may be; each later one may be twice the last
  Milliseconds cap;    // the longest any wait may be
};

// A scheduled run's: the first wait up to 15 s, then up to 30, 60, and 120 s at most.
inline constexpr Backoff kScheduledBackoff{std::chrono::seconds(15), std::chrono::seconds(120)};

// A retry starts only if, after its wait, at least this much of the bound is left for it, and
// at least as much as the attempt before it took.
inline constexpr std::chrono::seconds kAttemptReserve{20};

// The world the retries run in.
class RetryEnvironment {
 public:
  virtual ~RetryEnvironment() = default;
  virtual RetryTime Now() = 0;
  // Waits that long. May raise to end the run (the user or Windows ending it).
  virtual void Sleep(Milliseconds wait) = 0;
  // Uniform in [0, 1).
  virtual double Random() = 0;
};

// A random number in [0, 1) from the system's entropy and the clocks, different on every PC
// and in every process, as the jitter needs.
double SystemRandom();

// What became of one failed attempt, for the run's record.
enum class RetryNext {
  Retry,      // waits, then tries again
  Final,      // a failure that will not pass by itself
  OutOfTime,  // transient, but the wait and another try would not fit in the bound
};

struct RetryNote {
  int attempt;          // 1 for the first
  std::string failure;  // what stopped it
  RetryNext next;
  Milliseconds wait;  // before the next attempt (Retry only)
};

class RetryPolicy {
 public:
  RetryPolicy(Backoff backoff, RetryEnvironment& env, RetryTime deadline,
              Milliseconds reserve = kAttemptReserve)
      : backoff_(backoff), env_(env), deadline_(deadline), reserve_(reserve) {}

  // The longest wait after the n-th failed attempt (n from 1): first·2^(n-1), at most cap.
  Milliseconds Ceiling(int failures) const;
  // A wait drawn uniformly from [0, Ceiling(failures)]: full jitter.
  Milliseconds DrawWait(int failures);

  // Runs attempt until it succeeds. Its failure is raised again as it came when transient
  // says it is final, or when the wait and the time the next attempt needs (the reserve, or
  // as long as the failed attempt took, whichever is longer) would pass the deadline.
  // note hears of every failed attempt before any wait.
  void Run(const std::function<void()>& attempt,
           const std::function<bool(const std::exception&)>& transient,
           const std::function<void(const RetryNote&)>& note);

 private:
  Backoff backoff_;
  RetryEnvironment& env_;
  RetryTime deadline_;
  Milliseconds reserve_;
};

// The random start delay of a scheduled run given /delay:maxMinutes: uniform in
// [0, maxMinutes] minutes, to the second.
std::chrono::seconds RandomStartDelay(int maxMinutes, RetryEnvironment& env);

}  // namespace autoreg

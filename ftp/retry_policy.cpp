#include "ftp/retry_policy.h"

#include <algorithm>
#include <mutex>
#include <random>

namespace autoreg {

// Decided where the failure happened, by the code that knew what it had asked.
bool TransientCause(const net::NetFailure& e) { return e.Transient(); }

double SystemRandom() {
  static std::mutex mutex;
  static std::mt19937_64 engine = [] {
    // random_device alone may be a fixed sequence on some runtimes: the clocks (to the
    // nanosecond at start-up) make the seed differ between PCs started together all the same.
    unsigned entropy[2] = {0, 0};
    try {
      std::random_device device;
      entropy[0] = device();
      entropy[1] = device();
    } catch (const std::exception&) {
      // No entropy source: the clocks alone still differ between PCs.
    }
    std::seed_seq seed{
        entropy[0], entropy[1],
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()),
        static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()),
        static_cast<unsigned>(
            std::chrono::high_resolution_clock::now().time_since_epoch().count() >> 32)};
    return std::mt19937_64(seed);
  }();
  const std::lock_guard<std::mutex> lock(mutex);
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

Milliseconds RetryPolicy::Ceiling(int failures) const {
  Milliseconds ceiling = backoff_.first;
  for (int n = 1; n < failures && ceiling < backoff_.cap; ++n) ceiling *= 2;
  return std::min(ceiling, backoff_.cap);
}

Milliseconds RetryPolicy::DrawWait(int failures) {
  const long long ceiling = Ceiling(failures).count();
  const auto drawn = static_cast<long long>(env_.Random() * static_cast<double>(ceiling + 1));
  return Milliseconds(std::clamp(drawn, 0LL, ceiling));
}

void RetryPolicy::Run(const std::function<void()>& attempt,
                      const std::function<bool(const std::exception&)>& transient,
                      const std::function<void(const RetryNote&)>& note) {
  for (int n = 1;; ++n) {
    Milliseconds wait{0};
    const RetryTime began = env_.Now();
    try {
      attempt();
      return;
    } catch (const std::exception& e) {
      RetryNote told{n, e.what(), RetryNext::Final, Milliseconds(0)};
      if (transient(e)) {
        wait = DrawWait(n);
        // The next attempt may well take as long as this one did (a server that lets each
        // wait run out): it starts only when it can end within the bound, so that a run
        // never ends on the bound's text with the cause its attempts met untold.
        const Milliseconds needed =
            std::max(reserve_, std::chrono::duration_cast<Milliseconds>(env_.Now() - began));
        told.next =
            env_.Now() + wait + needed <= deadline_ ? RetryNext::Retry : RetryNext::OutOfTime;
        if (told.next == RetryNext::Retry) told.wait = wait;
      }
      if (note) note(told);
      if (told.next != RetryNext::Retry) throw;
    }
    env_.Sleep(wait);
  }
}

std::chrono::seconds RandomStartDelay(int maxMinutes, RetryEnvironment& env) {
  const long long most = std::max(0, maxMinutes) * 60LL;
  const auto drawn = static_cast<long long>(env.Random() * static_cast<double>(most + 1));
  return std::chrono::seconds(std::clamp(drawn, 0LL, most));
}

}  // namespace autoreg

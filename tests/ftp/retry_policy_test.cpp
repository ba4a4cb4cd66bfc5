// The retries of a scheduled run, with a clock that only moves when the run waits or an
// attempt takes time, and a random source that says what the test wants.
#include "ftp/retry_policy.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <stdexcept>
#include <vector>

#include "ftp/downloader.h"
#include "net/ftp_client.h"
#include "net/run_deadline.h"
#include "net/tls.h"

namespace autoreg {
namespace {

using std::chrono::seconds;

net::NetFailure Reply(const char* text, int code) {
  return net::NetFailure(net::NetFailureKind::Reply, text, code);
}

// The policy's question as a scheduled run asks it: only a failure of the network layer may
// pass by itself.
bool Transient(const std::exception& e) {
  const auto* failure = dynamic_cast<const net::NetFailure*>(&e);
  return failure && TransientCause(*failure);
}

class FakeEnvironment : public RetryEnvironment {
 public:
  RetryTime now{};
  std::vector<Milliseconds> slept;
  std::deque<double> randoms;  // then 0.5 for ever
  RetryTime Now() override { return now; }
  void Sleep(Milliseconds wait) override {
    slept.push_back(wait);
    now += wait;
  }
  double Random() override {
    if (randoms.empty()) return 0.5;
    const double r = randoms.front();
    randoms.pop_front();
    return r;
  }
};

TEST(RetryPolicy, KnowsWhatMayPass) {
  using Kind = net::NetFailureKind;
  struct {
    const char* what;
    Kind kind;
    int code;
    bool transient;
  } const cases[] = {
      {"421", Kind::Reply, 421, true},
      {"425", Kind::Reply, 425, true},
      {"426", Kind::Reply, 426, true},
      {"530", Kind::Reply, 530, false},
      {"550", Kind::Reply, 550, false},
      {"500", Kind::Reply, 500, false},
      {"data connection timed out", Kind::DataConnection, 0, true},
      {"data connection 425", Kind::DataConnection, 425, true},
      {"data connection 421", Kind::DataConnection, 421, true},
      {"TLS session not resumed (proftpd's 425)", Kind::TlsSessionNotResumed, 425, false},
      {"PASV refused with 502", Kind::DataConnection, 502, false},
      // Active mode: the server did not connect back, whatever it said, will not pass.
      {"no connection back", Kind::ConnectBack, 0, false},
      {"425 to PORT or RETR in active mode", Kind::ConnectBack, 425, false},
      {"421 to RETR in active mode", Kind::ConnectBack, 421, false},
      {"PORT refused", Kind::ConnectBack, 500, false},
      {"a stranger's data connection only", Kind::ForeignDataConnection, 0, false},
      {"certificate for another name", Kind::TlsWrongName, 0, false},
      {"a wait ran out", Kind::TimedOut, 0, true},
      {"refused or reset", Kind::PeerGone, 0, true},
      {"another socket error", Kind::SocketError, 0, false},
      {"TLS handshake", Kind::TlsHandshake, 0, false},
      {"untrusted certificate", Kind::TlsUntrusted, 0, false},
      {"revoked certificate", Kind::TlsRevoked, 0, false},
      {"TLS refused", Kind::TlsRefused, 500, false},
      {"no TLS here", Kind::TlsUnavailable, 0, false},
      {"a broken reply", Kind::Protocol, 0, false},
      {"our own side", Kind::Local, 0, false},
      {"cancelled", Kind::Cancelled, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TransientCause(net::NetFailure(c.kind, c.what, c.code)), c.transient);
    // Where it happened it may be said final all the same (a PASV reply that makes no sense).
    EXPECT_FALSE(TransientCause(net::NetFailure(c.kind, c.what, c.code).Final()));
  }
}

TEST(RetryPolicy, WaitsDoubleUpToTheCapWithFullJitter) {
  FakeEnvironment env;
  RetryPolicy policy(kScheduledBackoff, env, RetryTime{} + net::kRunBound);
  const long long ceilings[] = {15000, 30000, 60000, 120000, 120000, 120000};
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(policy.Ceiling(n).count(), ceilings[n - 1]) << n;
  EXPECT_EQ(policy.Ceiling(1000).count(), 120000);
  // The whole range, both ends included.
  env.randoms = {0.0, 0.9999999, 0.5, 0.25};
  EXPECT_EQ(policy.DrawWait(1).count(), 0);
  EXPECT_EQ(policy.DrawWait(1).count(), 15000);
  EXPECT_EQ(policy.DrawWait(2).count(), 15000);
  EXPECT_EQ(policy.DrawWait(3).count(), 15000);
}

TEST(RetryPolicy, TriesAgainOnlyWhatMayPassAndNotesEachAttempt) {
  struct {
    const char* what;
    std::vector<std::exception_ptr> failures;  // one per attempt, then success
    int attempts;
    std::vector<long long> waits;
    bool succeeds;
  } const cases[] = {
      {"421, a refused connection, then the file",
       {std::make_exception_ptr(Reply("busy", 421)),
        std::make_exception_ptr(net::NetFailure(net::NetFailureKind::PeerGone, "refused"))},
       3,
       {7500, 15000},
       true},
      {"530 at once", {std::make_exception_ptr(Reply("login", 530))}, 1, {}, false},
      {"421 then 530",
       {std::make_exception_ptr(Reply("busy", 421)), std::make_exception_ptr(Reply("login", 530))},
       2,
       {7500},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeEnvironment env;
    RetryPolicy policy(kScheduledBackoff, env, RetryTime{} + net::kRunBound);
    int attempts = 0;
    std::vector<RetryNote> notes;
    bool succeeded = false;
    try {
      policy.Run(
          [&] {
            ++attempts;
            if (attempts <= static_cast<int>(c.failures.size()))
              std::rethrow_exception(c.failures[attempts - 1]);
          },
          Transient, [&](const RetryNote& note) { notes.push_back(note); });
      succeeded = true;
    } catch (const net::NetFailure& e) {
      EXPECT_EQ(e.Code(), 530) << "the final failure comes out as it came";
    }
    EXPECT_EQ(succeeded, c.succeeds);
    EXPECT_EQ(attempts, c.attempts);
    ASSERT_EQ(env.slept.size(), c.waits.size());
    for (size_t i = 0; i < c.waits.size(); ++i) EXPECT_EQ(env.slept[i].count(), c.waits[i]);
    ASSERT_EQ(notes.size(), c.failures.size());
    for (size_t i = 0; i < notes.size(); ++i) {
      EXPECT_EQ(notes[i].attempt, static_cast<int>(i) + 1);
      const bool last = i + 1 == notes.size();
      EXPECT_EQ(notes[i].next, last && !c.succeeds ? RetryNext::Final : RetryNext::Retry);
      EXPECT_EQ(notes[i].wait.count(), i < c.waits.size() ? c.waits[i] : 0);
    }
  }
}

// A server that stays full: however the waits fall, none ends past the bound less the reserve,
// the last note says the time ran out, and the server's own failure comes out.
TEST(RetryPolicy, NeverWaitsPastTheBound) {
  std::mt19937 draw(4711);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    FakeEnvironment env;
    for (int i = 0; i < 64; ++i)
      env.randoms.push_back(std::uniform_real_distribution<>(0, 1)(draw));
    const RetryTime deadline = RetryTime{} + net::kRunBound;
    RetryPolicy policy(kScheduledBackoff, env, deadline);
    // Each attempt takes its time too: from nothing to 20 s.
    const auto took = Milliseconds(draw() % 20001);
    std::vector<RetryNote> notes;
    EXPECT_THROW(policy.Run(
                     [&] {
                       EXPECT_LE(env.now, deadline - kAttemptReserve)
                           << "an attempt began with less than the reserve left";
                       env.now += took;
                       throw Reply("421 Too many connections", 421);
                     },
                     Transient, [&](const RetryNote& note) { notes.push_back(note); }),
                 net::NetFailure);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().next, RetryNext::OutOfTime);
    RetryTime at{};
    for (size_t i = 0; i < env.slept.size(); ++i) {
      at += took + env.slept[i];
      EXPECT_LE(at + kAttemptReserve, deadline);
    }
  }
}

// An attempt that lets a minute's wait run out will likely do so again: the next one starts
// only when that long is left after its wait, so that no attempt is cut by the bound and the
// run ends on the cause its attempts met.
TEST(RetryPolicy, StartsAnAttemptOnlyWhenItCanEndWithinTheBound) {
  std::mt19937 draw(815);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    FakeEnvironment env;
    for (int i = 0; i < 64; ++i)
      env.randoms.push_back(std::uniform_real_distribution<>(0, 1)(draw));
    const RetryTime deadline = RetryTime{} + net::kRunBound;
    RetryPolicy policy(kScheduledBackoff, env, deadline);
    // Each attempt waits out a slow server's minute, give or take.
    const auto took = Milliseconds(40000 + draw() % 40001);
    int attempts = 0;
    std::vector<RetryNote> notes;
    EXPECT_THROW(policy.Run(
                     [&] {
                       ++attempts;
                       EXPECT_LE(env.now + took, deadline)
                           << "an attempt began that cannot end within the bound";
                       env.now += took;
                       throw net::NetFailure(net::NetFailureKind::TimedOut, "60 s");
                     },
                     Transient, [&](const RetryNote& note) { notes.push_back(note); }),
                 net::NetFailure);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().next, RetryNext::OutOfTime);
    EXPECT_GE(attempts, 1);
  }
}

TEST(RetryPolicy, AnEndedWaitEndsTheRun) {
  struct Ending : FakeEnvironment {
    void Sleep(Milliseconds) override { throw net::ExchangeCancelled("ended"); }
  } env;
  RetryPolicy policy(kScheduledBackoff, env, RetryTime{} + net::kRunBound);
  int attempts = 0;
  const auto busy = [&] {
    ++attempts;
    throw Reply("busy", 421);
  };
  EXPECT_THROW(policy.Run(busy, Transient, nullptr), net::ExchangeCancelled);
  EXPECT_EQ(attempts, 1);
}

TEST(RetryPolicy, StartDelayIsUniformUpToItsMinutes) {
  FakeEnvironment env;
  env.randoms = {0.0, 0.9999999, 0.5, 0.9999999};
  EXPECT_EQ(RandomStartDelay(30, env).count(), 0);
  EXPECT_EQ(RandomStartDelay(30, env).count(), 1800);
  EXPECT_EQ(RandomStartDelay(30, env).count(), 900);
  EXPECT_EQ(RandomStartDelay(0, env).count(), 0);
}

TEST(RetryPolicy, SystemRandomStaysInItsRange) {
  double low = 1, high = 0;
  for (int i = 0; i < 10000; ++i) {
    const double r = SystemRandom();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
    low = std::min(low, r);
    high = std::max(high, r);
  }
  EXPECT_LT(low, 0.01);
  EXPECT_GT(high, 0.99);
}

}  // namespace
}  // namespace autoreg

// The update's steps, natively, with small fakes in place of the invoicing system, the
// server, the registry, the clock and the window thread: what each run does in which order,
// what the user is told, the exit code, the check's list, the record, cancel and the
// deadline, and the scheduled run's retries.
#include "app/update/update_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/next_step_texts.h"
#include "app/texts.h"
#include "app/update/yearly_renewal.h"
#include "common/text.h"
#include "desktop/run_stop.h"
#include "ftp/texts.h"
#include "net/socket.h"

using namespace autoreg;

namespace {

// What the fakes were asked, in order, from whichever thread.
struct Events {
  // The worker thread of ThreadAside adds events while a run is going, hence the lock. Tests read
  // the list without it, which holds because they read after Run has joined the worker.
  std::mutex mutex;
  std::vector<std::string> list;
  void Add(const std::string& e) {
    const std::lock_guard<std::mutex> lock(mutex);
    list.push_back(e);
  }
};

// Each call is recorded before its failure is thrown, so a step that fails still shows up as the
// last event of the run.
class FakeInvoicingSystem : public InvoicingSystemReader {
 public:
  explicit FakeInvoicingSystem(Events& events) : events_(events) {}
  std::string ProgramDirectory() override {
    events_.Add("folder");
    if (!missing.empty()) throw Exception(missing);
    return directory;
  }
  TaxpayerIdentity ReadTaxpayer() override {
    events_.Add("taxpayer");
    if (!noTaxpayer.empty()) throw Exception(noTaxpayer);
    return taxpayer;
  }
  // Tests build the expected local path from this member, so the download event must carry this
  // folder, a backslash and the file name.
  std::string directory = "C:\\KP\\Bin";
  // Machine number 7 gives the file name QW47TN91110108MA01ABCD2X007.MZQD, which the check test
  // spells out in full. Changing either number here means changing that literal too.
  TaxpayerIdentity taxpayer{"91110108MA01ABCD2X", 7, "某公司"};
  std::string missing, noTaxpayer;  // a failure's text, or ""

 private:
  Events& events_;
};

class FakeDownloader : public Downloader {
 public:
  explicit FakeDownloader(Events& events) : events_(events) {}
  // The path, thread, text, options and trace line are all stored before fail runs, so a test can
  // still look at what was asked after a failed download.
  DataMode Download(const FtpOptions& options, const std::string& localPath,
                    const std::string& notFoundText, RunRecord& trace) override {
    events_.Add("download " + localPath);
    thread = std::this_thread::get_id();
    notFound = notFoundText;
    used = options;
    trace.Add("> RETR " + FileNamePart(localPath));
    // A fail that returns without throwing counts as a successful download. The retry test relies
    // on this to let a later attempt succeed.
    if (fail) fail();
    return report.mode;
  }
  CheckReport Check(const FtpOptions& options, const std::string& remote,
                    RunRecord& trace) override {
    events_.Add("check " + remote);
    used = options;
    trace.Add("> NLST " + remote);
    if (fail) fail();
    return report;
  }
  // Lets the check tell two failures with the same Connection stage apart: a refused login, and a
  // data connection that broke down after the login.
  bool LoggedIn() const override { return loggedIn; }

  std::function<void()> fail;  // raises as the real one would, or empty
  CheckReport report;
  bool loggedIn = true;
  // Left at the id of no thread until Download runs, so a comparison with a real thread cannot
  // match by accident.
  std::thread::id thread;
  std::string notFound;
  FtpOptions used;

 private:
  Events& events_;
};

class FakeYears : public YearStore {
 public:
  explicit FakeYears(Events& events) : events_(events) {}
  // The event is added before the refusal is thrown, but the year is stored after it. A refused
  // write therefore appears in the events and leaves the written list empty.
  void WriteYear(const std::string& year) override {
    events_.Add("year " + year);
    thread = std::this_thread::get_id();
    if (!refusal.empty()) throw Exception(refusal);
    written.push_back(year);
  }
  std::vector<std::string> written;
  std::string refusal;
  std::thread::id thread;

 private:
  Events& events_;
};

class FixedCalendar : public Calendar {
 public:
  int CurrentYear() override { return year; }
  // A fixed year keeps the expected texts constant: several tests look for 2031 in the record as a
  // literal.
  int year = 2031;
};

// As the window's thread does: the work on a thread of its own, a run for the run's stop, and
// the work's failure raised again here.
class ThreadAside : public AsideRunner {
 public:
  explicit ThreadAside(RunStop& runStop) : runStop_(runStop) {}
  void Run(const std::function<void()>& work, const std::function<void()>& stop) override {
    runStop_.Begin(stop);
    std::exception_ptr failure;
    std::thread worker([&] {
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
      runStop_.WorkDone();
    });
    worker.join();
    runStop_.End();
    if (failure) std::rethrow_exception(failure);
  }

 private:
  RunStop& runStop_;
};

FtpOptions Ftp() {
  FtpOptions ftp;
  ftp.host = "ftp.example.test";
  ftp.user = kDefaultFtpUser;  // as a file that names no user gives it
  ftp.password = "pw";
  return ftp;
}

ToolOptions Options() {
  ToolOptions options;
  options.settingsFile = "C:\\Tool\\autoreg.ini";
  options.fileFound = true;
  options.ftp = Ftp();
  return options;
}

struct Fixture {
  Events events;
  ToolOptions options = Options();
  FakeInvoicingSystem kp{events};
  FakeDownloader server{events};
  FakeYears years{events};
  FixedCalendar calendar;
  RunStop stop;
  ThreadAside aside{stop};
  RunRecord record;
  RunServices services{options, kp, server, years, calendar, aside, stop};

  // Each call makes a new UpdateRun without a deadline, but the record and the events are the
  // fixture's. Two calls on one fixture therefore add up in both.
  UpdateOutcome Update() { return UpdateRun(services, record).Update(); }
  UpdateOutcome Check() { return UpdateRun(services, record).Check(); }
  // The fixed 00 gives a three-digit machine number for 0 to 9, which covers the fixture's 7: it
  // becomes 007.
  std::string FileName() const {
    return "QW47TN" + kp.taxpayer.taxpayerNumber + "00" +
           std::to_string(kp.taxpayer.machineNumber) + ".MZQD";
  }
};

// A failure as the downloader raises it.
std::function<void()> Raise(Stage stage, const std::string& text, bool transient = false) {
  return [=] { throw Failure({stage, text, "", "", 0, transient}); };
}

}  // namespace

TEST(UpdateRun, ASuccessfulUpdateReadsTheTaxpayerThenDownloadsThenWritesTheYearOnTheSameThread) {
  Fixture f;
  const UpdateOutcome outcome = f.Update();
  EXPECT_TRUE(outcome.Succeeded());
  EXPECT_EQ(outcome.text, "恭喜，远程抄报文件注册成功！");
  EXPECT_EQ(outcome.exitCode, kExitSuccess);
  EXPECT_EQ(outcome.modeUsed, "主动模式（PORT）");
  const std::string local = f.kp.directory + "\\" + f.FileName();
  // Comparing the whole list also rules out extra calls, such as a second lookup or a year written
  // twice.
  EXPECT_EQ(f.events.list, (std::vector<std::string>{"folder", "taxpayer", "download " + local,
                                                     "year " + std::to_string(f.calendar.year)}));
  // The text the downloader is to raise when the file is missing is composed by the run, since it
  // names the file and the yearly fee. The carriage return separates its two lines.
  EXPECT_EQ(f.server.notFound,
            "在服务器上没有找到注册文件：" + f.FileName() + "\r请确认您是否已缴纳本年度服务费。");
  EXPECT_EQ(f.server.used.host, f.options.ftp->host);
  EXPECT_EQ(f.server.used.password, f.options.ftp->password);
  // Once the file is in place nothing on the window's thread may come between it and its year.
  EXPECT_NE(f.server.thread, std::this_thread::get_id());
  // Together with the check above, this shows that both steps ran in the same piece of work on the
  // worker, not merely on some thread other than the test's.
  EXPECT_EQ(f.years.thread, f.server.thread);
}

TEST(UpdateRun, TheOutcomeNamesTheModeTheDataConnectionsTook) {
  Fixture f;
  f.options.ftp->mode = FtpMode::Auto;
  f.server.report.mode = {true, true};
  EXPECT_EQ(f.Update().modeUsed, "自动：主动模式不通，被动模式（EPSV，IPv6）可用");
  f.server.fail = Raise(Stage::Transfer, "lost");
  EXPECT_EQ(f.Update().modeUsed, "") << "a failed update names no mode";
}

TEST(UpdateRun, EachKindOfFailureGivesItsStageTextAndExitCodeAndNeverTheYear) {
  const std::string kCause = ftp_texts::kConnectFailure + std::string(kPartSeparator) + "421 Busy";
  struct Case {
    const char* name;
    std::function<void(Fixture&)> arrange;
    Stage stage;
    ExitCode exit;
    std::string text;
    bool transient;
    std::vector<std::string> steps;  // the fakes' calls, "download"/"year" without arguments
  };
  const std::string notHere = "没有找到[ 开票系统 ]！";
  const std::string noRow = "开票系统中没有税号。";
  const std::string problem = "设置文件中没有填写 FTP 服务器地址（[ftp] 节的 host）：x";
  const std::vector<Case> cases = {
      {"no invoicing system",
       [&](Fixture& f) { f.kp.missing = notHere; },
       Stage::InvoicingSystem,
       kExitInvoicingSystem,
       notHere,
       false,
       {"folder"}},
      {"no taxpayer",
       [&](Fixture& f) { f.kp.noTaxpayer = noRow; },
       Stage::InvoicingSystem,
       kExitInvoicingSystem,
       noRow,
       false,
       {"folder", "taxpayer"}},
      // The settings are reported after the taxpayer was looked for.
      {"settings",
       [&](Fixture& f) { f.options.ftp.reset(), f.options.ftpProblem = problem; },
       Stage::Settings,
       kExitSettings,
       // The particulars are the staff's: the advice, after a lead that names no key.
       JoinParts({app_texts::next_step::kSettingsIncomplete, problem}),
       false,
       {"folder", "taxpayer"}},
      {"server busy",
       [&](Fixture& f) { f.server.fail = Raise(Stage::Connection, kCause, true); },
       Stage::Connection,
       kExitConnection,
       kCause,
       true,
       {"folder", "taxpayer", "download"}},
      {"not on the server",
       [&](Fixture& f) { f.server.fail = Raise(Stage::NotOnServer, "no file"); },
       Stage::NotOnServer,
       kExitNotOnServer,
       "no file",
       false,
       {"folder", "taxpayer", "download"}},
      {"transfer",
       [&](Fixture& f) { f.server.fail = Raise(Stage::Transfer, "lost"); },
       Stage::Transfer,
       kExitTransfer,
       "lost",
       false,
       {"folder", "taxpayer", "download"}},
      {"a local failure of another kind",
       [&](Fixture& f) { f.server.fail = [] { throw std::runtime_error("disk full"); }; },
       Stage::Transfer,
       kExitTransfer,
       "disk full",
       false,
       {"folder", "taxpayer", "download"}},
      {"cancelled",
       [&](Fixture& f) { f.server.fail = Raise(Stage::Cancelled, app_texts::kCancelled); },
       Stage::Cancelled,
       kExitCancelled,
       app_texts::kCancelled,
       false,
       {"folder", "taxpayer", "download"}},
      {"the year",
       [&](Fixture& f) { f.years.refusal = "注册表写入失败：regyccb；2031"; },
       Stage::Year,
       kExitYear,
       "注册表写入失败：regyccb；2031",
       false,
       {"folder", "taxpayer", "download", "year"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    c.arrange(f);
    const UpdateOutcome outcome = f.Update();
    ASSERT_FALSE(outcome.Succeeded());
    EXPECT_EQ(outcome.failure->Where(), c.stage);
    EXPECT_EQ(outcome.exitCode, c.exit);
    EXPECT_EQ(std::string(outcome.failure->what()), c.text);
    EXPECT_EQ(outcome.failure->Transient(), c.transient);
    std::vector<std::string> steps;
    for (const std::string& e : f.events.list) steps.push_back(e.substr(0, e.find(' ')));
    EXPECT_EQ(steps, c.steps);
    EXPECT_TRUE(f.years.written.empty());
  }
}

TEST(UpdateRun, TheRecordHasTheRunsLinesInOrder) {
  Fixture f;
  f.options.ftp->mode = FtpMode::Passive;
  f.options.ftp->modeWritten = "Passive";
  f.options.ftp->tls = true;
  f.options.ftp->fingerprint = std::string(64, 'a');
  ASSERT_TRUE(f.Update().Succeeded());
  const std::string text = f.record.Text();
  const std::vector<std::string> lines = {
      "开票系统程序目录：C:\\KP\\Bin",
      "税号：91110108MA01ABCD2X，开票机号：7，注册文件：" + f.FileName(),
      "查找开票系统并读取税号用时：",
      "服务器：ftp.example.test，用户名：test，数据连接方式：Passive，加密：TLS（explicit，"
      "按设置中的证书指纹核对）",
      "> RETR " + f.FileName(),
      "已写入年份：2031",
      "连接服务器并下载用时：",
  };
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << text;
    at = found + line.size();
  }
  EXPECT_EQ(text.find("pw"), std::string::npos) << "no password in the record";
}

TEST(UpdateRun, TheCheckListsEveryStepTriedAndChangesNothing) {
  const std::string name = "QW47TN91110108MA01ABCD2X007.MZQD";
  const std::string cause425 = "425 Can't open data connection.";
  struct Case {
    const char* name;
    std::function<void(Fixture&)> arrange;
    ExitCode exit;
    std::vector<std::string> lines;  // after the three lines of the local steps
    std::string mode;
  };
  const std::vector<Case> cases = {
      {"found by the name list, active",
       [](Fixture& f) {
         f.server.report.listed = true;
         f.server.report.dataTested = true;
       },
       kExitSuccess,
       {"√ 连接服务器并登录：ftp.example.test", "√ 数据连接可用：主动模式（PORT）",
        "√ 服务器上有注册文件：" + name + "（按名称列表 NLST 找到）"},
       "主动模式（PORT）"},
      {"auto went passive over IPv6, found by SIZE",
       [](Fixture& f) {
         f.options.ftp->mode = FtpMode::Auto;
         f.server.report = {true, true, true, "", {true, true}};
       },
       kExitSuccess,
       {"√ 连接服务器并登录：ftp.example.test",
        "√ 数据连接可用：自动：主动模式不通，被动模式（EPSV，IPv6）可用",
        "√ 服务器上有注册文件：" + name + "（名称列表中没有，按文件大小 SIZE 找到）"},
       "自动：主动模式不通，被动模式（EPSV，IPv6）可用"},
      {"not listed, data connection untested",
       [](Fixture& f) { f.server.report.dataUntestedReason = "the list was refused"; },
       kExitNotOnServer,
       {"√ 连接服务器并登录：ftp.example.test", "× 数据连接未能测试：the list was refused",
        "× 服务器上没有注册文件：" + name},
       ""},
      {"the data connection fails after the login",
       [&](Fixture& f) {
         f.server.fail = [&] {
           throw Failure({Stage::Connection, ftp_texts::kDataConnectionFailure, cause425,
                          ftp_texts::kTryPassive, 425, true});
         };
       },
       kExitConnection,
       // The line names the data connection itself; the staff read the advice there.
       {"√ 连接服务器并登录：ftp.example.test",
        "× 无法建立数据连接：" + cause425 + kPartSeparator + ftp_texts::kTryPassive},
       ""},
      {"no login",
       [&](Fixture& f) {
         f.server.loggedIn = false;
         f.server.fail = Raise(Stage::Connection, "530 Login incorrect.");
       },
       kExitConnection,
       {"× 无法连接服务器或登录：530 Login incorrect."},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    c.arrange(f);
    const UpdateOutcome outcome = f.Check();
    EXPECT_EQ(outcome.exitCode, c.exit);
    EXPECT_EQ(outcome.modeUsed, c.mode);
    std::vector<std::string> expected = {
        "√ 找到开票系统：C:\\KP\\Bin",
        "√ 读取税号和开票机号：税号：91110108MA01ABCD2X，开票机号：7，注册文件：" + name,
        "√ 读取设置文件：C:\\Tool\\autoreg.ini"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    std::string list;
    for (const std::string& line : expected) list += line + "\r";
    list += c.exit == kExitSuccess ? "\r检查通过：可以更新注册文件。"
                                   : "\r检查未通过，请按上面打“×”的一项处理。";
    EXPECT_EQ(outcome.text, list);
    EXPECT_EQ(outcome.items.size(), expected.size());
    EXPECT_EQ(f.events.list.back(), "check " + name);
    EXPECT_TRUE(f.years.written.empty());
  }
}

TEST(UpdateRun, TheChecksSettingsStepStopsTheCheck) {
  Fixture f;
  f.options.ftp.reset();
  f.options.ftpProblem = "没有找到设置文件：C:\\Tool\\autoreg.ini";
  const UpdateOutcome outcome = f.Check();
  EXPECT_EQ(outcome.exitCode, kExitSettings);
  ASSERT_EQ(outcome.items.size(), 3u);
  EXPECT_FALSE(outcome.items[2].ok);
  EXPECT_EQ(outcome.items[2].text, "设置文件有误：" + f.options.ftpProblem);
  EXPECT_EQ(f.events.list, (std::vector<std::string>{"folder", "taxpayer"}));
}

// On the staff's own PC there is no invoicing system: the check still tries the settings, the
// server, the login and a data connection (a name list of the login directory), and names the
// invoicing system's failure in its exit code; given the taxpayer and machine on the command
// line it asks for that file instead and never reads the invoicing system.
TEST(UpdateRun, ACheckWithoutTheInvoicingSystemStillChecksSettingsServerAndDataConnection) {
  const std::string given = "QW47TN91440300MA5F00001K003.MZQD";
  struct Case {
    const char* name;
    std::function<void(Fixture&)> arrange;
    std::optional<TaxpayerIdentity> taxpayer;
    ExitCode exit;
    std::vector<std::string> lines;
    std::string asked;  // what the server was asked about ("" : the directory)
  };
  const auto noSystem = [](Fixture& f) { f.kp.missing = "没有找到[ 开票系统 ]！"; };
  const std::vector<Case> cases = {
      {"no invoicing system, server fine",
       [&](Fixture& f) {
         noSystem(f);
         f.server.report.dataTested = true;
       },
       {},
       kExitInvoicingSystem,
       {"× 没有找到开票系统：没有找到[ 开票系统 ]！", "√ 读取设置文件：C:\\Tool\\autoreg.ini",
        "√ 连接服务器并登录：ftp.example.test", "√ 数据连接可用：主动模式（PORT）",
        std::string("× ") + app_texts::check::kNoFileToAskAbout},
       ""},
      {"no invoicing system, wrong password",
       [&](Fixture& f) {
         noSystem(f);
         f.server.loggedIn = false;
         f.server.fail = Raise(Stage::Connection, "530 Login incorrect.");
       },
       {},
       kExitInvoicingSystem,
       {"× 没有找到开票系统：没有找到[ 开票系统 ]！", "√ 读取设置文件：C:\\Tool\\autoreg.ini",
        "× 无法连接服务器或登录：530 Login incorrect."},
       ""},
      {"no invoicing system, the session ended during the check",
       [&](Fixture& f) {
         noSystem(f);
         f.server.loggedIn = false;
         f.server.fail = Raise(Stage::Cancelled, app_texts::kCancelled);
       },
       {},
       kExitCancelled,
       {"× 没有找到开票系统：没有找到[ 开票系统 ]！", "√ 读取设置文件：C:\\Tool\\autoreg.ini",
        std::string("× 无法连接服务器或登录：") + app_texts::kCancelled},
       ""},
      {"taxpayer given, file there",
       [&](Fixture& f) {
         noSystem(f);
         f.server.report.listed = true;
         f.server.report.dataTested = true;
       },
       TaxpayerIdentity{"91440300MA5F00001K", 3, ""},
       kExitSuccess,
       {"√ 命令行给出的税号和开票机号：税号：91440300MA5F00001K，开票机号：3，注册文件：" + given,
        "√ 读取设置文件：C:\\Tool\\autoreg.ini", "√ 连接服务器并登录：ftp.example.test",
        "√ 数据连接可用：主动模式（PORT）",
        "√ 服务器上有注册文件：" + given + "（按名称列表 NLST 找到）"},
       given},
      {"taxpayer given, file missing",
       [&](Fixture& f) { f.server.report.dataTested = true; },
       TaxpayerIdentity{"91440300MA5F00001K", 3, ""},
       kExitNotOnServer,
       {"√ 命令行给出的税号和开票机号：税号：91440300MA5F00001K，开票机号：3，注册文件：" + given,
        "√ 读取设置文件：C:\\Tool\\autoreg.ini", "√ 连接服务器并登录：ftp.example.test",
        "√ 数据连接可用：主动模式（PORT）", "× 服务器上没有注册文件：" + given},
       given},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    c.arrange(f);
    const UpdateOutcome outcome = UpdateRun(f.services, f.record).Check(c.taxpayer);
    EXPECT_EQ(outcome.exitCode, c.exit);
    std::vector<std::string> texts;
    for (const CheckItem& item : outcome.items)
      texts.push_back((item.ok ? "√ " : "× ") + item.text);
    EXPECT_EQ(texts, c.lines);
    EXPECT_EQ(f.events.list.back(), "check " + c.asked);
    if (c.taxpayer) {
      EXPECT_EQ(std::count(f.events.list.begin(), f.events.list.end(), "folder"), 0)
          << "a given taxpayer leaves the invoicing system alone";
    }
    EXPECT_TRUE(f.years.written.empty());
  }
}

namespace {

// A network wait as the downloader makes one: a listening socket on loopback that nobody
// connects to; CancelNetwork (the user's Esc, or the deadline) ends it at once. The adapter
// turns the cancel into the run's.
void WaitOnTheNetwork() {
  net::Endpoint local;
  local.address = 0x7F000001;
  net::Socket listener = net::Socket::Listen(local);
  try {
    listener.Accept(net::Deadline::AfterMs(60000));
  } catch (const net::ExchangeCancelled&) {
    throw Failure(Stage::Cancelled, app_texts::kCancelled);
  }
  throw std::runtime_error("the wait ran its full length: nothing ended it");
}

}  // namespace

TEST(UpdateRun, TheDeadlineEndsTheExchangeWithItsOwnTextAndKeepsTheYear) {
  Fixture f;
  f.server.fail = WaitOnTheNetwork;
  UpdateRun run(f.services, f.record, net::RunDeadline::FromNow(std::chrono::milliseconds(1500)));
  const UpdateOutcome outcome = run.Update();
  ASSERT_FALSE(outcome.Succeeded());
  EXPECT_EQ(outcome.failure->Where(), Stage::TimedOut);
  EXPECT_EQ(outcome.exitCode, kExitTimedOut);
  EXPECT_EQ(std::string(outcome.failure->what()),
            "注册文件更新超过了 2 秒的时限，已停止：服务器应答或传输太慢。本机原有的注册文件和年份"
            "记录没有改动，请稍后再试。");
  EXPECT_TRUE(f.years.written.empty());
}

TEST(UpdateRun, TheUsersCancelIsACancelEvenOnceTheDeadlineHasPassed) {
  for (const bool deadlinePassed : {false, true}) {
    SCOPED_TRACE(deadlinePassed);
    Fixture f;
    // Esc while the exchange waits: the run's stop hears it, and its stop ends the network wait.
    f.server.fail = [&f] {
      std::thread esc([&f] { f.stop.Request(StopRequest::Cancel); });
      esc.join();
      WaitOnTheNetwork();
    };
    UpdateRun run(f.services, f.record,
                  net::RunDeadline::FromNow(std::chrono::milliseconds(deadlinePassed ? 0 : 60000)));
    const UpdateOutcome outcome = run.Update();
    ASSERT_FALSE(outcome.Succeeded());
    EXPECT_EQ(outcome.failure->Where(), Stage::Cancelled);
    EXPECT_EQ(outcome.exitCode, kExitCancelled);
    EXPECT_EQ(std::string(outcome.failure->what()), app_texts::kCancelled);
    EXPECT_TRUE(f.years.written.empty());
  }
}

namespace {

// The retries' world without time passing: a wait moves the clock on.
class FakeRetryWorld : public RetryEnvironment {
 public:
  RetryTime Now() override { return now; }
  // A constant in place of chance makes the waits predictable: the first retry comes after exactly
  // 7.500 seconds, and a start delay of up to 10 minutes becomes 300 seconds.
  double Random() override { return 0.5; }
  void Sleep(Milliseconds wait) override {
    // Thrown before the wait is stored or the clock moved, so waits holds completed waits only.
    if (endSession) throw Exception("session ends");
    waits.push_back(wait);
    now += wait;
  }
  // The starting point does not matter, as only differences count. Time advances through Sleep
  // alone, so minutes of retries pass at once.
  RetryTime now = std::chrono::steady_clock::now();
  std::vector<Milliseconds> waits;
  bool endSession = false;
};

}  // namespace

TEST(UpdateRun, AScheduledRunRetriesTransientOutcomesOnlyWithinItsBound) {
  const std::string busy = "421 Too many users";
  struct Case {
    const char* name;
    std::vector<std::function<void()>> attempts;  // what each download does; the last repeats
    bool endSession;
    Stage stage;  // TimedOut standing for success here is never used: see succeeded
    bool succeeded;
    size_t downloads;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"a busy server, then success",
       {Raise(Stage::Connection, busy, true), nullptr},
       false,
       Stage::Connection,
       true,
       2,
       {"第 1 次尝试失败：" + busy, "暂时性的问题：等待 7.500 秒后第 2 次尝试",
        "已写入年份：2031"}},
      {"a final failure is not tried again",
       {Raise(Stage::NotOnServer, "no file")},
       false,
       Stage::NotOnServer,
       false,
       1,
       {"第 1 次尝试失败：no file", "不会自行消失的问题，不再尝试"}},
      {"transient until the bound is spent",
       {Raise(Stage::Connection, busy, true)},
       false,
       Stage::Connection,
       false,
       0,
       {"暂时性的问题，但在总时限 300 秒内已来不及再试，不再尝试"}},
      {"Windows ends the session during the wait",
       {Raise(Stage::Connection, busy, true)},
       true,
       Stage::Cancelled,
       false,
       1,
       {"第 1 次尝试失败：" + busy}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    size_t attempt = 0;
    f.server.fail = [&] {
      const auto& next = c.attempts[std::min(attempt++, c.attempts.size() - 1)];
      if (next) next();
    };
    FakeRetryWorld world;
    world.endSession = c.endSession;
    UpdateRun run(f.services, f.record);
    const UpdateOutcome outcome = UpdateWithRetries(run, f.record, world);
    EXPECT_EQ(outcome.Succeeded(), c.succeeded);
    if (!c.succeeded) {
      EXPECT_EQ(outcome.failure->Where(), c.stage);
      EXPECT_EQ(outcome.exitCode, ExitCodeFor(c.stage));
      EXPECT_TRUE(f.years.written.empty());
    }
    if (c.downloads) {
      EXPECT_EQ(attempt, c.downloads);
    }
    // Every attempt and wait in the record, in order.
    const std::string text = f.record.Text();
    size_t at = 0;
    for (const std::string& line : c.lines) {
      const size_t found = text.find(line, at);
      ASSERT_NE(found, std::string::npos) << line << "\n" << text;
      at = found + line.size();
    }
  }
}

// An attempt the bound ended says nothing of its own: the run's failure says what the attempt
// before it met, after the bound's own text, and keeps that attempt's advice for the staff. A
// run with no earlier attempt has the bound's.
TEST(UpdateRun, ARunEndedByItsBoundSaysWhatTheAttemptBeforeMet) {
  const std::string lead = ftp_texts::kDataConnectionFailure;
  const std::string busy = "421 Too many users";
  const std::string advice = ftp_texts::kTryActiveOrCall;
  const std::string bound = "注册文件更新超过了 5 分钟的时限";
  for (const bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "after a busy server" : "the first attempt");
    Fixture f;
    size_t attempt = 0;
    f.server.fail = [&] {
      if (earlier && attempt++ == 0)
        throw Failure({Stage::Connection, lead, busy, advice, 0, true});
      Raise(Stage::TimedOut, bound)();
    };
    FakeRetryWorld world;
    UpdateRun run(f.services, f.record);
    const UpdateOutcome outcome = UpdateWithRetries(run, f.record, world);
    ASSERT_FALSE(outcome.Succeeded());
    EXPECT_EQ(outcome.failure->Where(), Stage::TimedOut);
    EXPECT_EQ(outcome.exitCode, kExitTimedOut);
    EXPECT_EQ(outcome.failure->Lead(), bound);
    EXPECT_EQ(outcome.failure->Cause(),
              earlier ? app_texts::EarlierAttemptCause(lead + "\r\r" + busy) : "");
    EXPECT_EQ(outcome.failure->Advice(), earlier ? advice : "");
  }
}

TEST(UpdateRun, AStartDelayEndedBySessionEndCancelsTheRun) {
  RunRecord record;
  FakeRetryWorld world;
  EXPECT_TRUE(StartDelay(10, record, world));
  ASSERT_EQ(world.waits.size(), 1u);
  // Half of the 10 minutes allowed: 0.5 times 600 seconds.
  EXPECT_EQ(world.waits[0], std::chrono::seconds(300));
  EXPECT_NE(record.Text().find("随机延迟（/delay:10，0 到 10 分钟）：等待 300 秒后开始"),
            std::string::npos)
      << record.Text();
  world.endSession = true;
  EXPECT_FALSE(StartDelay(10, record, world));
  // The session end is still set, so any call to Sleep would throw and give false as above. A true
  // result therefore proves that no wait was begun.
  EXPECT_TRUE(StartDelay(0, record, world)) << "no delay asked, no wait";
}

namespace {

class FakeRenewalState : public RenewalState {
 public:
  std::string RecordedYear() override { return year; }
  bool FileIsThere(const std::string& path) override {
    asked.push_back(path);
    return fileThere;
  }
  std::string year;
  bool fileThere = false;
  std::vector<std::string> asked;
};

}  // namespace

// /yearly ends a daily task's run before anything is sent only when this year's success left
// both of its marks: the year written is this year's, and the file is in the program folder.
TEST(YearlyRenewal, NothingToDoOnlyWithThisYearsYearAndTheFile) {
  struct Case {
    const char* name;
    std::string year;
    bool fileThere;
    bool noInvoicingSystem;
    bool nothingToDo;
  } cases[] = {
      {"renewed this year", "2031", true, false, true},
      {"last year's renewal", "2030", true, false, false},
      {"never renewed", "", true, false, false},
      {"this year, but the file is gone", "2031", false, false, false},
      {"this year, but no invoicing system to say which file", "2031", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    FakeRenewalState state;
    state.year = c.year;
    state.fileThere = c.fileThere;
    if (c.noInvoicingSystem) f.kp.missing = "没有找到[ 开票系统 ]！";
    const std::optional<std::string> done = RenewedThisYear(f.services, state);
    EXPECT_EQ(done.has_value(), c.nothingToDo);
    if (done) {
      EXPECT_EQ(state.asked, std::vector<std::string>{"C:\\KP\\Bin\\" + f.FileName()});
      EXPECT_NE(done->find("2031"), std::string::npos) << *done;
    }
    // Deciding asks the server nothing and writes nothing, whatever it decides.
    EXPECT_TRUE(std::none_of(f.events.list.begin(), f.events.list.end(), [](const std::string& e) {
      return e.rfind("check", 0) == 0 || e.rfind("download", 0) == 0;
    }));
    EXPECT_TRUE(f.years.written.empty());
  }
  const UpdateOutcome outcome = AlreadyRenewedOutcome();
  EXPECT_TRUE(outcome.Succeeded());
  EXPECT_EQ(outcome.exitCode, kExitSuccess);
}

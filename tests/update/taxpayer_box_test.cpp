// The box a taxpayer reads when a run fails, made from every kind of failure text the
// modules give: it keeps what happened and the server's words, hands the settings advice to
// the staff, and ends with what to do next, the hotline when there is one and the code.
#include "app/update/taxpayer_box.h"

#include <gtest/gtest.h>

#include <regex>

#include "app/next_step_texts.h"
#include "app/texts.h"
#include "common/text.h"
#include "ftp/texts.h"
#include "kp/texts.h"

using namespace autoreg;

namespace {

constexpr const char* kPhone = "0571-8888 8888（工作日 9:00–17:00）";

// What no taxpayer's box may hold: the settings file, a section, or a key with its value.
bool NamesSettings(const std::string& text) {
  static const std::regex key(R"(\b(host|user|password|mode|tls|fingerprint|url|phone)\b)");
  return text.find("autoreg.ini") != std::string::npos || text.find("[ftp]") != std::string::npos ||
         text.find("[help]") != std::string::npos || text.find("设置文件") != std::string::npos ||
         std::regex_search(text, key);
}

std::string Sep(const std::string& a, const std::string& b) { return a + kPartSeparator + b; }

}  // namespace

// Each failure as the step that failed makes it, with the texts it uses: the box shows its
// lead and cause, never its advice, and ends with what the taxpayer can do.
TEST(TaxpayerBox, EveryFailureEndsWithANextStepAndNamesNoSetting) {
  struct Case {
    const char* name;
    Failure failure;
    std::string server;  // the server's words, kept ("" when none)
    std::string advice;  // a piece of the advice the log gets ("" when none)
    std::string next;    // a piece of the next step
  };
  using S = Stage;
  const std::string notFound = app_texts::NotFoundOnServer("QW47TN1234007.MZQD");
  const std::string incomplete = app_texts::next_step::kSettingsIncomplete;
  const Case cases[] = {
      {"no invoicing system", Failure(S::InvoicingSystem, kp_texts::kNotFound), "", "",
       "请在装有开票系统的电脑上运行本程序"},
      {"no settings file",
       Failure({S::Settings, incomplete, "", app_texts::NoSettingsFile("C:\\Tool\\autoreg.ini")}),
       "", "没有找到设置文件：C:\\Tool\\autoreg.ini", "不需要您自己修改"},
      {"the template as shipped",
       Failure({S::Settings, incomplete, "", app_texts::NoFtpHost("C:\\Tool\\autoreg.ini")}), "",
       "[ftp] 节的 host", "错误代码 3"},
      {"bad mode", Failure({S::Settings, incomplete, "", ftp_texts::BadMode("pasv")}), "",
       "mode 只能是", "错误代码 3"},
      {"530",
       Failure({S::Connection, ftp_texts::kLoginRefused, "530 Authentication failed.",
                ftp_texts::kCheckLogin, 530}),
       "530 Authentication failed.", "user 和 password", "错误代码 4”和上面的提示"},
      {"unreachable",
       Failure(
           {S::Connection, ftp_texts::kConnectFailure, "connect: Connection refused", "", 0, true}),
       "connect: Connection refused", "", "请检查网线或无线网络是否连通"},
      {"active data connection",
       Failure({S::Connection, ftp_texts::kDataConnectionFailure,
                Sep(ftp_texts::kActiveDataConnection, "425 Can't open data connection."),
                ftp_texts::kTryPassive, 425, true}),
       "425 Can't open data connection.", "mode=passive", "错误代码 4"},
      {"passive data connection",
       Failure({S::Connection, ftp_texts::kDataConnectionFailure,
                Sep(ftp_texts::kPassiveDataConnection, "timed out"), ftp_texts::kTryActiveOrCall, 0,
                true}),
       "timed out", "mode=active", "错误代码 4"},
      {"tls required",
       Failure({S::Connection, ftp_texts::kTlsRequired,
                "530 Non-anonymous sessions must use encryption.", ftp_texts::kTurnTlsOn}),
       "530 Non-anonymous sessions must use encryption.", "tls=explicit", "错误代码 4"},
      {"certificate",
       Failure({S::Connection, ftp_texts::kCertificateRejected,
                Sep("SHA-256 AB:CD", ftp_texts::kConfirmFingerprint),
                Sep(ftp_texts::kCertificateAdvice, ftp_texts::kPinFingerprint)}),
       "SHA-256 AB:CD", "fingerprint=指纹", "错误代码 4"},
      {"tls not started",
       Failure({S::Connection, ftp_texts::kTlsNotStarted, "500 AUTH not understood"}),
       "500 AUTH not understood", "", "错误代码 4"},
      {"certificate for another name",
       Failure({S::Connection, ftp_texts::kCertificateRejected,
                Sep("SHA-256 AB:CD", ftp_texts::kCertificateForAnotherName),
                ftp_texts::kCheckHostName}),
       "这张证书由受信任的机构签发，但它是签发给另一个名称的。", "中 host 是否写成了",
       "错误代码 4"},
      {"foreign data connection",
       Failure({S::Connection, ftp_texts::kDataConnectionFailure,
                Sep(ftp_texts::kForeignDataConnection, "226 done"), ftp_texts::kTryPassiveOrCall, 0,
                false}),
       "连入本机的数据连接不是来自服务器的地址，为安全起见已拒绝。", "mode=passive", "错误代码 4"},
      {"session not resumed",
       Failure({S::Connection, ftp_texts::kDataConnectionFailure,
                Sep(ftp_texts::kTlsSessionNotResumed, "522 SSL connection failed"),
                ftp_texts::kSessionReuseSetting, 522}),
       "522 SSL connection failed", "require_ssl_reuse=NO", "错误代码 4"},
      {"not on server", Failure(S::NotOnServer, notFound), "", "", "错误代码 5”和上面的文件名"},
      {"retrieval",
       Failure({S::Transfer, ftp_texts::kRetrieveFailure, "426 aborted", "", 426, true}),
       "426 aborted", "", "错误代码 6"},
      {"year", Failure(S::Year, "注册表写入失败：regyccb；2027"), "", "", "以管理员身份运行"},
      {"timed out", Failure(S::TimedOut, app_texts::RunTimedOut("5 分钟")), "", "", "错误代码 10"},
  };
  for (const Case& c : cases) {
    for (const std::string& phone : {std::string(), std::string(kPhone)}) {
      SCOPED_TRACE(std::string(c.name) + (phone.empty() ? "" : ", with the hotline"));
      const Failure& failure = c.failure;
      const TaxpayerBox box = ForTaxpayer(FailedOutcome(failure), phone);
      EXPECT_EQ(box.text.rfind(failure.Lead(), 0), 0u) << box.text;
      if (!c.server.empty()) {
        EXPECT_NE(box.text.find(c.server), std::string::npos) << box.text;
      }
      EXPECT_FALSE(NamesSettings(box.text)) << box.text;
      if (c.advice.empty()) {
        EXPECT_EQ(box.staffAdvice, "");
      } else {
        EXPECT_NE(box.staffAdvice.find(c.advice), std::string::npos) << box.staffAdvice;
        // One entry of the log, however many pieces the advice has.
        EXPECT_EQ(box.staffAdvice.find(kPartSeparator), std::string::npos) << box.staffAdvice;
      }
      // The next step is the box's last part, after the failure's own text.
      const size_t last = box.text.rfind(kPartSeparator);
      ASSERT_NE(last, std::string::npos);
      const std::string next = box.text.substr(last + 2);
      EXPECT_NE(next.find(c.next), std::string::npos) << next;
      EXPECT_NE(next.find("与服务单位联系"), std::string::npos) << next;
      EXPECT_EQ(next.find("服务热线") != std::string::npos, !phone.empty()) << next;
      if (!phone.empty()) {
        EXPECT_NE(next.find(phone), std::string::npos) << next;
      }
      const std::string code = "错误代码 " + std::to_string(ExitCodeFor(failure.Where()));
      EXPECT_NE(next.find(code), std::string::npos) << next;
      // The failure display adds no stray "." after it.
      EXPECT_EQ(WithClosingPeriod(box.text), box.text);
    }
  }
}

TEST(TaxpayerBox, ACancelSaysHowToStartAgain) {
  const TaxpayerBox box =
      ForTaxpayer(FailedOutcome(Failure(Stage::Cancelled, app_texts::kCancelled)), kPhone);
  EXPECT_EQ(box.text, Sep(app_texts::kCancelled, app_texts::next_step::kCancelled));
  EXPECT_EQ(box.staffAdvice, "");
}

TEST(TaxpayerBox, TheHotlineIsShownAsWrittenWithoutControlsAndCut) {
  EXPECT_EQ(HotlineText(kPhone), kPhone);
  EXPECT_EQ(HotlineText("  0571-1234\t"), "0571-1234");
  // Writing-direction and control characters would make the box read otherwise.
  EXPECT_EQ(HotlineText("0571\xE2\x80\xAE-4321\r\n5"), "0571-43215");
  const std::string longer(kMaxHotlineChars + 10, '8');
  EXPECT_EQ(HotlineText(longer), std::string(kMaxHotlineChars, '8'));
  std::string chinese;
  for (size_t i = 0; i < kMaxHotlineChars + 3; ++i) chinese += "热";
  EXPECT_EQ(HotlineText(chinese).size(), kMaxHotlineChars * 3);
  EXPECT_EQ(HotlineText(""), "");
}

// A file saved in UTF-8 is taken as it is, malformed bytes and all: each sequence counts as
// what its bits spell, so a damaged hotline never takes the box's text with it.
TEST(TaxpayerBox, TheHotlineReadsMalformedBytesAsWhatTheirBitsSpell) {
  struct Case {
    const char* written;
    const char* shown;
  } cases[] = {
      {"\x80", ""},                          // a stray byte of the C1 controls' range
      {"\xA0z", "\xC2\xA0z"},                // a stray byte above it: itself
      {"\xC1\x81", "A"},                     // an overlong form: what it spells
      {"\xE4\xB8", "\xC4\xB8"},              // cut short at the end
      {"\xE4\x41\x42", "\xE4\x81\x82"},      // ASCII where continuations belong
      {"\xF8\x81\x82\x83", "\xE1\x82\x83"},  // a byte that starts nothing
      {"\xED\xA0\x80", "\xED\xA0\x80"},      // a surrogate
      {"a\xC3", "a"},                        // a lead byte alone at the end
  };
  for (const auto& c : cases) EXPECT_EQ(HotlineText(c.written), c.shown) << c.written;
}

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

TEST(TaxpayerBox, EveryFailureEndsWithANextStepAndNamesNoSetting) {
  struct Case {
    const char* name;
    UpdateStage stage;
    bool transient;
    std::string text;
    std::string kept;    // what the box still starts with
    std::string server;  // the server's words, kept ("" when none)
    std::string advice;  // a piece of the advice the log gets ("" when none)
    std::string next;    // a piece of the next step
  };
  const std::string notFound = app_texts::NotFoundOnServer("QW47TN1234007.MZQD");
  const Case cases[] = {
      {"no invoicing system", UpdateStage::InvoicingSystem, false, kp_texts::kNotFound,
       kp_texts::kNotFound, "", "", "请在装有开票系统的电脑上运行本程序"},
      {"no settings file", UpdateStage::Settings, false,
       app_texts::NoSettingsFile("C:\\Tool\\autoreg.ini"),
       app_texts::next_step::kSettingsIncomplete, "", "没有找到设置文件：C:\\Tool\\autoreg.ini",
       "不需要您自己修改"},
      {"the template as shipped", UpdateStage::Settings, false,
       app_texts::NoFtpHost("C:\\Tool\\autoreg.ini"), app_texts::next_step::kSettingsIncomplete, "",
       "[ftp] 节的 host", "错误代码 3"},
      {"bad mode", UpdateStage::Settings, false, ftp_texts::BadMode("pasv"),
       app_texts::next_step::kSettingsIncomplete, "", "mode 只能是", "错误代码 3"},
      {"530", UpdateStage::Connection, false,
       Sep(ftp_texts::kLoginRefused, "530 Authentication failed."),
       "远程服务器不接受用户名或密码。", "530 Authentication failed.", "user 和 password",
       "错误代码 4”和上面的提示"},
      {"unreachable", UpdateStage::Connection, true,
       Sep(ftp_texts::kConnectFailure, "connect: Connection refused"), ftp_texts::kConnectFailure,
       "connect: Connection refused", "", "请检查网线或无线网络是否连通"},
      {"active data connection", UpdateStage::Connection, true,
       Sep(Sep(ftp_texts::kDataConnectionFailure, ftp_texts::kActiveDataConnection),
           "425 Can't open data connection."),
       ftp_texts::kDataConnectionFailure, "425 Can't open data connection.", "mode=passive",
       "错误代码 4"},
      {"passive data connection", UpdateStage::Connection, true,
       Sep(Sep(ftp_texts::kDataConnectionFailure, ftp_texts::kPassiveDataConnection), "timed out"),
       ftp_texts::kDataConnectionFailure, "timed out", "mode=active", "错误代码 4"},
      {"tls required", UpdateStage::Connection, false,
       Sep(ftp_texts::kTlsRequired, "530 Non-anonymous sessions must use encryption."),
       "服务器要求加密连接（FTP over TLS），而设置中没有打开加密。",
       "530 Non-anonymous sessions must use encryption.", "tls=explicit", "错误代码 4"},
      {"certificate", UpdateStage::Connection, false,
       Sep(ftp_texts::kCertificateRejected, Sep("SHA-256 AB:CD", ftp_texts::kConfirmFingerprint)),
       "服务器的证书没有通过检查，为保护密码，没有发送用户名和密码。", "SHA-256 AB:CD",
       "fingerprint=指纹", "错误代码 4"},
      {"tls not started", UpdateStage::Connection, false,
       Sep(ftp_texts::kTlsNotStarted, "500 AUTH not understood"),
       "服务器没有按设置开始加密连接，为保护密码，没有发送用户名和密码。",
       "500 AUTH not understood", "（tls=explicit）", "错误代码 4"},
      {"certificate for another name", UpdateStage::Connection, false,
       Sep(ftp_texts::kCertificateRejected,
           Sep("SHA-256 AB:CD", ftp_texts::kCertificateForAnotherName)),
       "服务器的证书没有通过检查", "这张证书由受信任的机构签发，但它是签发给另一个名称的。",
       "中 host 是否写成了", "错误代码 4"},
      {"foreign data connection", UpdateStage::Connection, true,
       Sep(Sep(ftp_texts::kDataConnectionFailure, ftp_texts::kForeignDataConnection), "226 done"),
       ftp_texts::kDataConnectionFailure,
       "连入本机的数据连接不是来自服务器的地址，为安全起见已拒绝。", "mode=passive", "错误代码 4"},
      {"session not resumed", UpdateStage::Connection, false,
       Sep(ftp_texts::kTlsSessionNotResumed, "522 SSL connection failed"),
       "服务器拒绝了加密的数据连接", "522 SSL connection failed", "require_ssl_reuse=NO",
       "错误代码 4"},
      {"not on server", UpdateStage::NotOnServer, false, notFound, notFound, "", "",
       "错误代码 5”和上面的文件名"},
      {"retrieval", UpdateStage::Transfer, true, Sep(ftp_texts::kRetrieveFailure, "426 aborted"),
       ftp_texts::kRetrieveFailure, "426 aborted", "", "错误代码 6"},
      {"year", UpdateStage::Year, false, "注册表写入失败：regyccb；2027", "注册表写入失败", "", "",
       "以管理员身份运行"},
      {"timed out", UpdateStage::TimedOut, false, app_texts::RunTimedOut("5 分钟"),
       "注册文件更新超过了 5 分钟的时限", "", "", "错误代码 10"},
  };
  for (const Case& c : cases) {
    for (const std::string& phone : {std::string(), std::string(kPhone)}) {
      SCOPED_TRACE(std::string(c.name) + (phone.empty() ? "" : ", with the hotline"));
      const TaxpayerBox box = ForTaxpayer(FailedOutcome(c.stage, c.text, c.transient), phone);
      EXPECT_EQ(box.text.rfind(c.kept, 0), 0u) << box.text;
      if (!c.server.empty()) {
        EXPECT_NE(box.text.find(c.server), std::string::npos) << box.text;
      }
      EXPECT_FALSE(NamesSettings(box.text)) << box.text;
      if (c.advice.empty()) {
        EXPECT_EQ(box.staffAdvice, "");
      } else {
        EXPECT_NE(box.staffAdvice.find(c.advice), std::string::npos) << box.staffAdvice;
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
      const std::string code = "错误代码 " + std::to_string(ExitCodeFor(c.stage));
      EXPECT_NE(next.find(code), std::string::npos) << next;
      // The failure display adds no stray "." after it.
      EXPECT_EQ(WithClosingPeriod(box.text), box.text);
    }
  }
}

TEST(TaxpayerBox, ACancelSaysHowToStartAgain) {
  const TaxpayerBox box =
      ForTaxpayer(FailedOutcome(UpdateStage::Cancelled, app_texts::kCancelled), kPhone);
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

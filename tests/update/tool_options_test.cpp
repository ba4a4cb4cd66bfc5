// autoreg.ini read once into the tool's options: every default in one place, and of the
// [ftp] values that cannot be used, one text, the first in the order a run has always met
// them.
#include "app/update/tool_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "app/update/settings_source.h"
#include "ftp/texts.h"

using namespace autoreg;

namespace {

constexpr const char* kFile = "C:\\Tool\\autoreg.ini";
constexpr const char* kGuide = "C:\\Tool\\使用说明.html";

// Builds options from ini text held in memory. Parsed text counts as a file that was found, unlike
// a default Settings{}.
ToolOptions From(const std::string& ini) {
  return ToolOptionsFrom(ParseSettings(ini), kFile, kGuide);
}

}  // namespace

// Each unusable section leaves ftp empty and sets ftpProblem. The row with both a bad mode and a
// bad tls expects only the mode's text, which pins mode being judged before tls.
TEST(ToolOptions, AnUnusableFtpSectionGivesOneTextTheFirstInOrder) {
  // 64 characters that pass as a well-formed fingerprint, so the last row is refused for the
  // missing tls and not for the value's form, as "zz" is.
  const std::string pin(64, 'a');
  struct Case {
    const char* name;
    std::string ini;
    std::string problem;
  };
  const Case cases[] = {
      {"no host", "[ftp]\nuser=u\n",
       "设置文件中没有填写 FTP 服务器地址（[ftp] 节的 host）：C:\\Tool\\autoreg.ini"},
      {"bad mode", "[ftp]\nhost=h\nmode=pasv\n", ftp_texts::BadMode("pasv")},
      {"bad mode before bad tls", "[ftp]\nhost=h\nmode=pasv\ntls=on\n", ftp_texts::BadMode("pasv")},
      {"bad tls", "[ftp]\nhost=h\ntls=implicit\n", ftp_texts::BadTls("implicit")},
      {"bad fingerprint", "[ftp]\nhost=h\ntls=explicit\nfingerprint=zz\n",
       ftp_texts::BadFingerprint("zz")},
      {"fingerprint without tls", "[ftp]\nhost=h\nfingerprint=" + pin + "\n",
       ftp_texts::kFingerprintWithoutTls},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolOptions options = From(c.ini);
    EXPECT_FALSE(options.ftp.has_value());
    EXPECT_EQ(options.ftpProblem, c.problem);
  }
}

TEST(ToolOptions, AMissingOrRefusedFileIsTheProblemAndTheGuideStaysBehindTheLink) {
  // A default Settings{} stands for a missing file, because its fileFound is false.
  const ToolOptions missing = ToolOptionsFrom(Settings{}, kFile, kGuide);
  EXPECT_FALSE(missing.fileFound);
  EXPECT_FALSE(missing.ftp.has_value());
  EXPECT_EQ(missing.ftpProblem,
            "没有找到设置文件：C:\\Tool\\autoreg.ini\r"
            "请与服务单位联系，获取设置文件后放在本程序所在的文件夹中。");
  EXPECT_EQ(missing.helpUrl, kGuide);

  Settings refused;
  // The file is found and has a host, so the refusal alone must decide the problem: it is passed
  // on word for word, ahead of the otherwise usable host.
  refused.fileFound = true;
  refused.refusal = "too large";
  refused.ftpHost = "h";
  EXPECT_EQ(ToolOptionsFrom(refused, kFile, kGuide).ftpProblem, "too large");
}

TEST(ToolOptions, UsableValuesAreTypedWithTheirDefaults) {
  const ToolOptions plain = From("[ftp]\nhost=ftp.example.test\npassword=p\n");
  ASSERT_TRUE(plain.ftp.has_value());
  EXPECT_EQ(plain.ftpProblem, "");
  EXPECT_EQ(plain.settingsFile, kFile);
  EXPECT_EQ(plain.ftp->host, "ftp.example.test");
  EXPECT_EQ(plain.ftp->port, 21);
  EXPECT_EQ(plain.ftp->user, "test");
  EXPECT_EQ(plain.ftp->password, "p");
  EXPECT_EQ(plain.ftp->mode, FtpMode::Active);
  EXPECT_EQ(plain.ftp->modeWritten, "active");
  EXPECT_FALSE(plain.ftp->tls);
  EXPECT_EQ(plain.ftp->fingerprint, "");
  EXPECT_EQ(plain.helpUrl, kGuide);
  EXPECT_EQ(plain.helpPhone, "");

  const std::string pin(64, 'b');
  const ToolOptions full =
      From("[ftp]\nhost=h\nport=2121\nuser=me\nmode=Auto\ntls=Explicit\nfingerprint=" + pin +
           "\n[help]\nurl=https://help.example.test/autoreg\nphone= 0571-8888 8888（工作日）\n");
  ASSERT_TRUE(full.ftp.has_value());
  // The port is FTP's own: the file has no say in it.
  EXPECT_EQ(full.ftp->port, 21);
  EXPECT_EQ(full.ftp->user, "me");
  EXPECT_EQ(full.ftp->mode, FtpMode::Auto);
  EXPECT_EQ(full.ftp->modeWritten, "Auto");
  EXPECT_TRUE(full.ftp->tls);
  EXPECT_EQ(full.ftp->fingerprint, pin);
  EXPECT_EQ(full.helpUrl, "https://help.example.test/autoreg");
  EXPECT_EQ(full.helpPhone, "0571-8888 8888（工作日）");
}

// The file beside the executable wins over the settings built into it; only where there is
// no file do the built-in ones count, and the options then say so (the log names them).
TEST(ToolOptions, AFileBesideTheExecutableWinsOverTheBuiltInSettings) {
  const std::string builtIn = "\xEF\xBB\xBF[ftp]\r\nhost=10.0.0.1\r\npassword=p\r\n";
  Settings beside = ParseSettings("[ftp]\nhost=10.0.0.2\n");
  beside.fileFound = true;
  Settings tooLarge;
  tooLarge.fileFound = true;
  tooLarge.refusal = std::string(kSettingsFileTooLarge) + kFile;
  const Settings missing;
  struct Case {
    const char* name;
    const Settings& file;
    std::optional<std::string_view> embedded;
    std::string host;  // "" : no options
    std::string problem;
    std::string source;
    bool embeddedUsed;
  } cases[] = {
      {"a file and built-in settings", beside, builtIn, "10.0.0.2", "", kFile, false},
      {"only built-in settings", missing, builtIn, "10.0.0.1", "", kEmbeddedSettingsName, true},
      {"only a file", beside, std::nullopt, "10.0.0.2", "", kFile, false},
      {"a refused file and built-in settings", tooLarge, builtIn, "", tooLarge.refusal, kFile,
       false},
      {"neither", missing, std::nullopt, "",
       "没有找到设置文件：C:\\Tool\\autoreg.ini"
       "\r请与服务单位联系，获取设置文件后放在本程序所在的文件夹中。",
       kFile, false},
      {"built-in settings without a host", missing, std::string_view("[ftp]\nuser=u\n"), "",
       std::string("设置文件中没有填写 FTP 服务器地址（[ftp] 节的 host）：") +
           kEmbeddedSettingsName,
       kEmbeddedSettingsName, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolOptions options = ChooseToolOptions(c.file, kFile, c.embedded, kGuide);
    EXPECT_EQ(options.ftp ? options.ftp->host : "", c.host);
    EXPECT_EQ(options.ftpProblem, c.problem);
    EXPECT_EQ(options.settingsFile, c.source);
    EXPECT_EQ(options.embedded, c.embeddedUsed);
  }
}

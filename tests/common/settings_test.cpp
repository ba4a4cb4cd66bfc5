#include <gtest/gtest.h>

#include "common/settings.h"

using namespace autoreg;

TEST(Settings, ReadsTheFourSettingsWithBomCommentsAndAnyCase) {
  const Settings s = ParseSettings(
      "\xEF\xBB\xBF; deployed by the provider\r\n[FTP]\r\n Host = 192.0.2.10 \r\nuser=kp01\r\n"
      "password= p=w;d \r\nMode = Passive\r\n[other]\r\nhost=ignored\r\n[Help]\r\nURL=https://example.org/help\r\n");
  EXPECT_TRUE(s.fileFound);
  EXPECT_EQ(s.ftpHost, "192.0.2.10");
  EXPECT_EQ(s.ftpUser, "kp01");
  EXPECT_EQ(s.ftpPassword, "p=w;d");
  EXPECT_EQ(s.ftpMode, "Passive");
  EXPECT_EQ(s.helpUrl, "https://example.org/help");
}

TEST(Settings, DefaultsForWhatIsMissing) {
  const Settings s = ParseSettings("[ftp]\nhost=127.0.0.1\nuser=\n");
  EXPECT_EQ(s.ftpUser, "test");
  EXPECT_EQ(s.ftpPassword, "");
  EXPECT_EQ(s.ftpMode, "");
  EXPECT_EQ(s.helpUrl, kDefaultHelpUrl);
  const Settings none = LoadSettingsFile("no such dir/autoreg.ini");
  EXPECT_FALSE(none.fileFound);
  EXPECT_EQ(none.ftpHost, "");
}

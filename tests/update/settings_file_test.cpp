// The settings file as people write it: Notepad's encodings and line ends, comments, any case,
// repeated keys; a file that is far too large; help addresses that are and are not web pages.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "app/update/settings_file.h"

using namespace autoreg;

namespace {

// Text as Notepad's "Unicode" (little-endian) or "Unicode big endian" saves it, BOM included.
// The text here is ASCII or BMP UTF-8, enough for the settings tested.
std::string Utf16(const std::string& utf8, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    unsigned cp;
    if (c < 0x80) {
      cp = c, i += 1;
    } else if (c < 0xE0) {
      cp = (c & 0x1F) << 6 | (utf8[i + 1] & 0x3F), i += 2;
    } else {
      cp = (c & 0x0F) << 12 | (utf8[i + 1] & 0x3F) << 6 | (utf8[i + 2] & 0x3F), i += 3;
    }
    const char hi = static_cast<char>(cp >> 8), lo = static_cast<char>(cp & 0xFF);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

std::string WithLineEnds(std::string text, const std::string& end) {
  std::string out;
  for (char c : text) out += c == '\n' ? end : std::string(1, c);
  return out;
}

std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST(Settings, EveryEncodingAndLineEndNotepadSavesReadsTheSame) {
  const std::string text =
      "; deployed by the provider\n# a second comment\n[FTP] ; the server\n Host = 192.0.2.10 \n"
      "user=kp01\npassword= p=w;d "
      "密码\n[other]\nhost=ignored\n[Help]\nURL=https://example.org/帮助\n";
  struct Encoding {
    const char* name;
    std::string (*encode)(const std::string&);
  };
  const Encoding encodings[] = {
      {"UTF-8", [](const std::string& t) { return t; }},
      {"UTF-8 with BOM", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }},
      {"UTF-16 LE", [](const std::string& t) { return Utf16(t, false); }},
      {"UTF-16 BE", [](const std::string& t) { return Utf16(t, true); }},
  };
  for (const Encoding& e : encodings) {
    for (const char* end : {"\r\n", "\n", "\r"}) {
      SCOPED_TRACE(std::string(e.name) + (end[0] == '\r' ? (end[1] ? " CR LF" : " CR") : " LF"));
      const Settings s = ParseSettings(e.encode(WithLineEnds(text, end)));
      EXPECT_TRUE(s.fileFound);
      EXPECT_EQ(s.refusal, "");
      EXPECT_EQ(s.ftpHost, "192.0.2.10");
      EXPECT_EQ(s.ftpUser, "kp01");
      EXPECT_EQ(s.ftpPassword, "p=w;d 密码");
      EXPECT_EQ(s.helpUrl, "https://example.org/帮助");
    }
  }
}

TEST(Settings, NamesInAnyCaseAndTheFirstOfARepeatedKey) {
  const Settings s = ParseSettings(
      "[Ftp]\nHOST=192.0.2.1\nhost=192.0.2.2\nMode = "
      "Passive\nmode=auto\n[help]\nurl=http://first.example/\n"
      "[FTP]\nhost=192.0.2.3\nUser=first\nuser=second\nPassWord=\npassword=late\n"
      "[HELP]\nUrl=http://second.example/\n");
  EXPECT_EQ(s.ftpHost, "192.0.2.1");
  EXPECT_EQ(s.ftpUser, "first");
  EXPECT_EQ(s.ftpPassword, "");
  EXPECT_EQ(s.ftpMode, "Passive");
  EXPECT_EQ(s.helpUrl, "http://first.example/");
}

TEST(Settings, DefaultsForWhatIsMissing) {
  const Settings s = ParseSettings("[ftp]\nhost=127.0.0.1\nuser=\n");
  EXPECT_EQ(s.ftpUser, "test");
  EXPECT_EQ(s.ftpPassword, "");
  EXPECT_EQ(s.ftpMode, "");
  EXPECT_EQ(s.helpUrl, "");  // the application puts its own guide there
  const Settings none = LoadSettingsFile("no such dir/autoreg.ini");
  EXPECT_FALSE(none.fileFound);
  EXPECT_EQ(none.refusal, "");
  EXPECT_EQ(none.ftpHost, "");
}

TEST(Settings, AFileOver64KiBIsRefusedWithItsNameAndNothingOfItIsUsed) {
  const std::string path = TempPath("autoreg_settings_test.ini");
  const std::string head = "[ftp]\r\nhost=192.0.2.10\r\n;";
  struct Case {
    size_t size;
    bool refused;
  };
  for (const Case c : {Case{kMaxSettingsFileSize, false}, Case{kMaxSettingsFileSize + 1, true},
                       Case{4 * kMaxSettingsFileSize, true}}) {
    SCOPED_TRACE(c.size);
    WriteFile(path, head + std::string(c.size - head.size(), 'x'));
    const Settings s = LoadSettingsFile(path);
    EXPECT_TRUE(s.fileFound);
    EXPECT_EQ(s.refusal,
              c.refused ? "设置文件超过 64 KB，不是本程序的设置文件，未读取：" + path : "");
    EXPECT_EQ(s.ftpHost, c.refused ? "" : "192.0.2.10");
  }
  std::remove(path.c_str());
}

// A NUL character inside a value, as a UTF-16 file can hold one: the host or password would
// reach the resolver or the wire cut short at it, so the file is refused, naming the setting.
// A NUL where nothing of the tool's is read changes nothing.
TEST(Settings, AValueWithANulInsideIsRefusedNotCutShort) {
  const std::string path = TempPath("autoreg_settings_nul.ini");
  const std::string nul(1, '\0');
  const struct {
    std::string text;
    std::string refused;  // the setting named, or "" when the file is taken
  } cases[] = {
      {"[ftp]\nhost=192.0.2.10" + nul + ".example\n", "[ftp] host"},
      {"[ftp]\nhost=192.0.2.10\npassword=ab" + nul + "cd\n", "[ftp] password"},
      {"[help]\nurl=http://a.example/" + nul + "x\n[ftp]\nhost=192.0.2.10\n", "[help] url"},
      {"; a comment" + nul + "\n[ftp]\nhost=192.0.2.10\nother=x" + nul + "y\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused);
    for (const bool bigEndian : {false, true}) {
      WriteFile(path, Utf16(WithLineEnds(c.text, "\r\n"), bigEndian));
      const Settings s = LoadSettingsFile(path);
      EXPECT_TRUE(s.fileFound);
      if (c.refused.empty()) {
        EXPECT_EQ(s.refusal, "");
        EXPECT_EQ(s.ftpHost, "192.0.2.10");
      } else {
        EXPECT_EQ(s.refusal, "设置文件中 " + c.refused + " 的值含有空字符（NUL），未读取：" + path);
        EXPECT_EQ(s.ftpHost, "");
        EXPECT_EQ(s.ftpPassword, "");
      }
    }
  }
  std::remove(path.c_str());
}

#ifndef _WIN32
// A file that never ends: the refusal must come after the first 64 KiB, not at the end of it.
TEST(Settings, AnOversizedFileIsNotReadToItsEnd) {
  const std::string fifo = TempPath("autoreg_settings_fifo.ini");
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> loaded{false};
  std::atomic<bool> closedBeforeLoaded{false};
  std::thread writer([&] {
    std::ofstream out(fifo, std::ios::binary);
    const std::string block(4096, ';');
    // Well past the limit (the pipe takes 64 KiB at most before the reader takes some), then
    // held open without an end until the reader is done or the deadline passes.
    for (size_t sent = 0; sent <= kMaxSettingsFileSize && out; sent += block.size())
      out << block << std::flush;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!loaded && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    closedBeforeLoaded = !loaded;
  });
  const Settings s = LoadSettingsFile(fifo);
  loaded = true;
  writer.join();
  EXPECT_FALSE(closedBeforeLoaded) << "read on to the end of the file";
  EXPECT_EQ(s.refusal, "设置文件超过 64 KB，不是本程序的设置文件，未读取：" + fifo);
  std::remove(fifo.c_str());
}
#endif

TEST(Settings, TheHelpLinkTakesOnlyAWellFormedWebAddress) {
  struct Case {
    const char* url;
    bool taken;
  } cases[] = {
      {"http://192.0.2.5/help.html", true},
      {"HTTPS://example.org/a?b=1&c=2", true},
      {"https://help.example.com:8443/autoreg#manual", true},
      {"http://[2001:db8::1]/help", true},
      {"https://帮助.example/说明", true},
      {"http://x.example", true},
      {"http://x.example/\" --flag", false},
      {"http://x.example/\"", false},
      {"http://x.example/a b", false},
      {"http://x.example/a\tb", false},
      {"http://x.example/'a'", false},
      {"https://..\\..\\x.exe", false},
      {"https://x.example\\..\\x.exe", false},
      {"http://x.example/\x01", false},
      {"http://x.example/\x7f", false},
      {"http://", false},
      {"http:///path", false},
      {"http://:80/", false},
      {"http://../x", false},
      {"http://.x.example/", false},
      {"http://x.example:port/", false},
      {"http://[::1/", false},
      {"file:///C:/Windows/notepad.exe", false},
      {"C:\\Windows\\system32\\cmd.exe", false},
      {"cmd.exe /c calc", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(IsWebAddress(c.url), c.taken);
    EXPECT_EQ(ParseSettings(std::string("[help]\nurl=") + c.url + "\n").helpUrl,
              c.taken ? c.url : "");
  }
}

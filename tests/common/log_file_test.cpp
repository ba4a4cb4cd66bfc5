// autoreg.log: how the elevated tool appends to a file in a folder a user may change (never
// through a link, rotated at its limit).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/fs.h"

using namespace autoreg;
namespace fs = std::filesystem;

namespace {

class LogDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("autoreg-log-" + std::to_string(SystemRandom64()));
    fs::create_directories(dir_);
    log_ = (dir_ / "autoreg.log").string();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  static std::string Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void Write(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  }
  fs::path dir_;
  std::string log_;
};

TEST_F(LogDir, AppendsAndStartsAgainOnceTheLogReachesItsLimit) {
  EXPECT_EQ(AppendToLogFile(log_, "first\r\n", 16), LogAppend::Written);
  EXPECT_EQ(AppendToLogFile(log_, "second\r\n", 16), LogAppend::Written);
  EXPECT_EQ(Read(log_), "first\r\nsecond\r\n");
  Write(log_ + ".1", "an older log");
  // 15 bytes are under the limit of 16: this one still goes to the same file.
  EXPECT_EQ(AppendToLogFile(log_, "x", 16), LogAppend::Written);
  EXPECT_EQ(AppendToLogFile(log_, "third\r\n", 16), LogAppend::Written);
  EXPECT_EQ(Read(log_ + ".1"), "first\r\nsecond\r\nx");
  EXPECT_EQ(Read(log_), "third\r\n");
}

TEST_F(LogDir, AFileWithASecondNameIsNeverWritten) {
  const std::string elsewhere = (dir_ / "system-file").string();
  Write(elsewhere, "precious");
  fs::create_hard_link(elsewhere, log_);
  EXPECT_EQ(AppendToLogFile(log_, "record\r\n", 1 << 20), LogAppend::Refused);
  EXPECT_EQ(Read(elsewhere), "precious");
  // Not rotated away either: a full-size log with a second name stays as it is.
  EXPECT_EQ(AppendToLogFile(log_, "record\r\n", 1), LogAppend::Refused);
  EXPECT_TRUE(fs::exists(log_));
  EXPECT_FALSE(fs::exists(log_ + ".1"));
}

TEST_F(LogDir, ADirectoryInTheLogsPlaceIsNoLog) {
  fs::create_directories(log_);
  EXPECT_NE(AppendToLogFile(log_, "record\r\n", 1 << 20), LogAppend::Written);
}

#ifndef _WIN32
// Under Wine a link made on the host is followed by the host itself and looks like a plain
// file; the Windows side refuses a reparse point by its attribute.
TEST_F(LogDir, ASymbolicLinkIsNeverWrittenThrough) {
  const std::string elsewhere = (dir_ / "system-file").string();
  Write(elsewhere, "precious");
  fs::create_symlink(elsewhere, log_);
  EXPECT_EQ(AppendToLogFile(log_, "record\r\n", 1 << 20), LogAppend::Refused);
  fs::remove(log_);
  fs::create_symlink((dir_ / "not-there").string(), log_);
  EXPECT_EQ(AppendToLogFile(log_, "record\r\n", 1 << 20), LogAppend::Refused);
  EXPECT_FALSE(fs::exists(dir_ / "not-there"));
  EXPECT_EQ(Read(elsewhere), "precious");
}
#endif

}  // namespace

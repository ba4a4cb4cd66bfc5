#include "db/connection_string.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "tests/support/failure_text.h"

using namespace autoreg;

namespace {

TEST(ConnectionProperties, ReadsPairsQuotedValuesAndKeysInAnyCase) {
  const ConnectionProperties cs = ConnectionProperties::Parse(
      " Provider = Jet ;data source=C:\\KP\\DB;;Password=\"a;b\"\"c\"; Note='it''s' "
      ";Empty=;Blank=\"  x \";"
      "Quoted = \"v\" ;Later=1;LATER=2;");
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"provider", "Jet"},    {"Data Source", "C:\\KP\\DB"},
      {"PASSWORD", "a;b\"c"}, {"note", "it's"},
      {"Empty", ""},          {"blank", "  x "},
      {"quoted", "v"},        {"later", "2"},
  };
  for (const auto& [key, value] : expected) {
    ASSERT_TRUE(cs.Get(key)) << key;
    EXPECT_EQ(*cs.Get(key), value) << key;
  }
  EXPECT_FALSE(cs.Get("Data"));
  EXPECT_EQ(cs.Size(), expected.size());
}

TEST(ConnectionProperties, RefusesWhatIsNotAConnectionString) {
  for (const char* text : {"Provider=\"Jet", "Provider='Jet;Data Source=x", "Provider=\"Jet\"x;",
                           "Provider;Data Source=x", "=x", "Provider=Jet;junk"}) {
    SCOPED_TRACE(text);
    const std::string msg = test::FailureText([&] { ConnectionProperties::Parse(text); });
    EXPECT_EQ(msg.rfind("连接字符串格式错误：", 0), 0u) << msg;
  }
}

TEST(ConnectionProperties, AQuotedValueReadsBackAsItWas) {
  for (const std::string value : {"C:\\KP\\DATABASE\\SYSTEM\\SUIT", "D:\\a;b\\SUIT", " lead",
                                  "trail ", "\"q\"x", "'s", "a=b", "", "中文\\路径"}) {
    SCOPED_TRACE(value);
    const std::string quoted = QuoteConnectionValue(value);
    const ConnectionProperties cs =
        ConnectionProperties::Parse("A=1;Data Source=" + quoted + ";B=2");
    EXPECT_EQ(cs.Get("Data Source").value_or("<none>"), value);
    EXPECT_EQ(cs.Get("B").value_or("<none>"), "2");
  }
  // Directories that need nothing go in untouched.
  EXPECT_EQ(QuoteConnectionValue("D:\\KP\\DATABASE\\SYSTEM\\SUIT"),
            "D:\\KP\\DATABASE\\SYSTEM\\SUIT");
}

}  // namespace

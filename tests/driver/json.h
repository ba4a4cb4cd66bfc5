// A small JSON writer for the driver's answers (UTF-8 out, UTF-16 in).
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace uidriver {

std::string Utf8(const std::wstring& w);

// Calls must come in the order of the output, and the caller balances the brackets. One flag is
// enough for any nesting depth, because a container that has just closed is itself an element of
// the outer one, so a comma is due next. Begin, Int("a", 1), Int("b", 2), End gives {"a":1,"b":2}.
class Json {
 public:
  Json& Begin() { return Raw("{"); }
  Json& End() { return Raw("}"); }
  Json& BeginArray(const char* key) { return Key(key).Raw("["); }
  Json& EndArray() { return Raw("]"); }
  Json& BeginObject(const char* key = nullptr) {
    if (key)
      Key(key);
    else
      Sep();
    first_ = true;
    return Raw("{");
  }
  Json& Str(const char* key, const std::wstring& v) { return Key(key).Quote(Utf8(v)); }
  Json& Str(const char* key, const std::string& v) { return Key(key).Quote(v); }
  Json& Int(const char* key, long long v) { return Key(key).Raw(std::to_string(v)); }
  Json& Bool(const char* key, bool v) { return Key(key).Raw(v ? "true" : "false"); }
  Json& Hex(const char* key, unsigned long long v);
  Json& Rect(const char* key, const RECT& r);
  Json& Null(const char* key) { return Key(key).Raw("null"); }
  const std::string& Text() const { return out_; }
  void Print() const {
    std::fwrite(out_.data(), 1, out_.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  Json& Key(const char* key);
  Json& Quote(const std::string& s);
  // Only text that is exactly one bracket changes the separator state. String values go through
  // Quote instead, so a value of "{" leaves it alone.
  Json& Raw(const std::string& s) {
    out_ += s;
    if (s == "{" || s == "[") first_ = true;
    if (s == "}" || s == "]") first_ = false;
    return *this;
  }
  void Sep() {
    if (!first_) out_ += ",";
    first_ = false;
  }
  std::string out_;
  bool first_ = true;
};

}  // namespace uidriver

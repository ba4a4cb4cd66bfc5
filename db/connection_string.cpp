#include "db/connection_string.h"

#include "common/errors.h"

namespace autoreg {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string TrimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && Blank(s[b])) ++b;
  while (e > b && Blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

[[noreturn]] void Bad(const std::string& why) {
  throw EDatabaseError("连接字符串格式错误：" + why);
}

}  // namespace

ConnectionProperties ConnectionProperties::Parse(const std::string& text) {
  ConnectionProperties cs;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    // Key: up to "=". An empty segment (";;" or a trailing ";") is allowed.
    const size_t eq = text.find('=', i);
    const size_t semi = text.find(';', i);
    if (semi != std::string::npos && (eq == std::string::npos || semi < eq)) {
      if (!TrimBlanks(text.substr(i, semi - i)).empty())
        Bad("“" + TrimBlanks(text.substr(i, semi - i)) + "”缺少“=”");
      i = semi + 1;
      continue;
    }
    if (eq == std::string::npos) {
      if (!TrimBlanks(text.substr(i)).empty()) Bad("“" + TrimBlanks(text.substr(i)) + "”缺少“=”");
      break;
    }
    const std::string key = TrimBlanks(text.substr(i, eq - i));
    if (key.empty()) Bad("“=”前缺少名称");
    i = eq + 1;
    while (i < n && Blank(text[i])) ++i;
    std::string value;
    if (i < n && (text[i] == '"' || text[i] == '\'')) {
      const char q = text[i++];
      bool closed = false;
      while (i < n) {
        if (text[i] == q) {
          if (i + 1 < n && text[i + 1] == q) {
            value += q;
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        value += text[i++];
      }
      if (!closed) Bad("“" + key + "”的值缺少结束引号");
      while (i < n && Blank(text[i])) ++i;
      if (i < n && text[i] != ';') Bad("“" + key + "”的值在引号后还有其他内容");
    } else {
      const size_t end = text.find(';', i);
      value = TrimBlanks(text.substr(i, end == std::string::npos ? std::string::npos : end - i));
      i = end == std::string::npos ? n : end;
    }
    if (i < n && text[i] == ';') ++i;
    cs.values_[Lower(key)] = value;
  }
  return cs;
}

std::optional<std::string> ConnectionProperties::Get(const std::string& key) const {
  auto it = values_.find(Lower(TrimBlanks(key)));
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string QuoteConnectionValue(const std::string& value) {
  bool plain = !value.empty() && !Blank(value.front()) && !Blank(value.back()) &&
               value.front() != '"' && value.front() != '\'' &&
               value.find(';') == std::string::npos;
  if (value.empty()) plain = true;
  if (plain) return value;
  std::string out = "\"";
  for (char c : value) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

}  // namespace autoreg

#include "db/connection_string.h"

#include "common/errors.h"
#include "common/text.h"
#include "db/texts.h"

namespace autoreg {
namespace {

[[noreturn]] void Bad(const std::string& why) {
  throw EDatabaseError(db_texts::BadConnectionString(why));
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
      const std::string part = TrimBlanks(std::string_view(text).substr(i, semi - i));
      if (!part.empty()) Bad(db_texts::MissingEquals(part));
      i = semi + 1;
      continue;
    }
    if (eq == std::string::npos) {
      const std::string part = TrimBlanks(std::string_view(text).substr(i));
      if (!part.empty()) Bad(db_texts::MissingEquals(part));
      break;
    }
    const std::string key = TrimBlanks(std::string_view(text).substr(i, eq - i));
    if (key.empty()) Bad(db_texts::kNameBeforeEquals);
    i = eq + 1;
    while (i < n && IsBlank(text[i])) ++i;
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
      if (!closed) Bad(db_texts::QuoteNeverClosed(key));
      while (i < n && IsBlank(text[i])) ++i;
      if (i < n && text[i] != ';') Bad(db_texts::TextAfterQuote(key));
    } else {
      const size_t end = text.find(';', i);
      value = TrimBlanks(
          std::string_view(text).substr(i, end == std::string::npos ? std::string::npos : end - i));
      i = end == std::string::npos ? n : end;
    }
    if (i < n && text[i] == ';') ++i;
    cs.values_[AsciiLower(key)] = value;
  }
  return cs;
}

std::optional<std::string> ConnectionProperties::Get(const std::string& key) const {
  auto it = values_.find(AsciiLower(TrimBlanks(key)));
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string QuoteConnectionValue(const std::string& value) {
  bool plain = !value.empty() && !IsBlank(value.front()) && !IsBlank(value.back()) &&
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

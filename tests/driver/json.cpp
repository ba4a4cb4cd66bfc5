/*
 * Appends JSON text to one growing string: Key writes the separator and the name, then Quote, Raw
 * or Rect puts the value right behind it.
 */
#include "json.h"

namespace uidriver {

std::string Utf8(const std::wstring& w) {
  // WideCharToMultiByte treats a source length of 0 as an error, so empty input is answered first.
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

Json& Json::Key(const char* key) {
  Sep();
  if (!key) return *this;  // an element of an array
  out_ += "\"";
  out_ += key;
  out_ += "\":";
  return *this;
}

Json& Json::Quote(const std::string& s) {
  out_ += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '\r':
        out_ += "\\r";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\t':
        out_ += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out_ += buf;
        } else {
          out_ += static_cast<char>(c);
        }
    }
  }
  out_ += '"';
  return *this;
}

// The value is a JSON string, since many readers hold numbers as doubles, exact only up to 2^53;
// 255 gives "0xff".
Json& Json::Hex(const char* key, unsigned long long v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "\"0x%llx\"", v);
  return Key(key).Raw(buf);
}

Json& Json::Rect(const char* key, const RECT& r) {
  Key(key);
  out_ += "{\"left\":" + std::to_string(r.left) + ",\"top\":" + std::to_string(r.top) +
          ",\"width\":" + std::to_string(r.right - r.left) +
          ",\"height\":" + std::to_string(r.bottom - r.top) + "}";
  return *this;
}

}  // namespace uidriver

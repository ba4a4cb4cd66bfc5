#include "common/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace autoreg {

std::string ZeroPad(int32_t width, int64_t value) {
  std::string digits = std::to_string(value);
  const int64_t zeros = static_cast<int64_t>(width) - static_cast<int64_t>(digits.size());
  if (zeros <= 0) return digits;
  return std::string(static_cast<size_t>(zeros), '0') + digits;
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return std::string(s.substr(b, e - b));
}

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// s with every non-overlapping match of pattern, left to right, replaced by to; the matches
// are looked for in haystack, which holds s's bytes at s's positions (s itself, or a copy of
// it with its ASCII letters lower-cased).
std::string ReplaceMatches(std::string_view s, std::string_view haystack, std::string_view pattern,
                           std::string_view to) {
  if (pattern.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  for (;;) {
    const size_t hit = haystack.find(pattern, pos);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(to);
    pos = hit + pattern.size();
  }
  out.append(s.substr(pos));
  return out;
}

// Where the file name starts in a Windows path: after its last "\" or ":", else at 0.
size_t FileNameStart(std::string_view path) {
  const size_t cut = path.find_last_of("\\:");
  return cut == std::string_view::npos ? 0 : cut + 1;
}

}  // namespace

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  return ReplaceMatches(s, s, from, to);
}

std::string ReplaceAllIgnoringAsciiCase(std::string_view s, std::string_view from,
                                        std::string_view to) {
  // Lower-casing ASCII keeps every byte where it was, so a match found in the lower-cased
  // copy stands at the same place in s.
  return ReplaceMatches(s, AsciiLower(s), AsciiLower(from), to);
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

Utf8Char NextUtf8(std::string_view s, size_t at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  const size_t announced = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  Utf8Char c{announced == 1 ? lead : lead & (0x7Fu >> announced),
             std::min(announced, s.size() - at), true};
  bool continued = true;
  for (size_t k = 1; k < c.length; ++k) {
    const auto next = static_cast<unsigned char>(s[at + k]);
    continued = continued && (next & 0xC0) == 0x80;
    c.codePoint = (c.codePoint << 6) | (next & 0x3F);
  }
  if (lead < 0x80) return c;
  const uint32_t shortest = announced == 2 ? 0x80 : announced == 3 ? 0x800 : 0x10000;
  // 0xF8 and above start nothing, though their low bits would spell a code point.
  c.valid = announced > 1 && lead < 0xF8 && c.length == announced && continued &&
            c.codePoint >= shortest && c.codePoint <= 0x10FFFF &&
            !(c.codePoint >= 0xD800 && c.codePoint <= 0xDFFF);
  return c;
}

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const Utf8Char c = NextUtf8(s, i);
    if (!c.valid) return false;
    i += c.length;
  }
  return true;
}

size_t Utf8CutPoint(std::string_view s, size_t at) {
  if (at >= s.size()) return s.size();
  while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
  return at;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

bool StartsWithIgnoringAsciiCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsIgnoringAsciiCase(s.substr(0, prefix.size()), prefix);
}

std::string TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string FileNamePart(const std::string& path) { return path.substr(FileNameStart(path)); }

std::string DirectoryPart(const std::string& path) { return path.substr(0, FileNameStart(path)); }

bool ForbiddenInFileName(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code < 0x20 || code == 0x7F ||
         std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
}

std::string WithClosingPeriod(std::string_view message) {
  std::string text(message);
  if (text.empty()) return text;
  const auto last = static_cast<unsigned char>(text.back());
  if (last < 0x80) {
    if (last > '.') text += '.';
    return text;
  }
  // A sentence of ours already ends in its full-width mark, or in the closing bracket or
  // quote after one: a "." after it is a stray dot.
  for (const std::string_view mark : {"。", "！", "？", "）", "」", "』", "】", "》", "〉", "”",
                                      "’", "；", "：", "…", "，", "、"})
    if (text.size() >= mark.size() &&
        text.compare(text.size() - mark.size(), mark.size(), mark) == 0)
      return text;
  text += '.';
  return text;
}

std::string DurationText(std::chrono::duration<double> length, DurationForm form) {
  const double seconds = length.count();
  if (form == DurationForm::Fixed) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds < 0 ? 0.0 : seconds);
    return text;
  }
  // The other two are given whole milliseconds; rounding takes back what the conversion to
  // seconds blurred.
  const long long ms = std::llround(seconds * 1000);
  if (form == DurationForm::MinutesOrSeconds) {
    if (ms % 60000 == 0) return std::to_string(ms / 60000) + " 分钟";
    return std::to_string((ms + 999) / 1000) + " 秒";
  }
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000) {
    std::string fraction = std::to_string(ms % 1000 + 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text;
}

}  // namespace autoreg

// Small text helpers shared by every module. All strings are UTF-8.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace autoreg {

// The decimal text of value, with width - length zeros in front; never cut.
// ZeroPad(5, -12) is "00-12": the zeros go in front of the sign.
std::string ZeroPad(int32_t width, int64_t value);

// Removes every character of code 32 or below from both ends (not the full-width space).
std::string Trim(std::string_view s);

// Every non-overlapping occurrence of from, left to right, replaced by to (case-sensitive).
// Works on UTF-8 byte by byte, which cannot match inside a multi-byte character when from
// starts with an ASCII character.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

// The same with the ASCII letters of from matching in either case, as Windows paths do ("\bin"
// names the same directory as "\Bin"); from is meant to be ASCII.
std::string ReplaceAllIgnoringAsciiCase(std::string_view s, std::string_view from,
                                        std::string_view to);

// True when a and b differ at most in the case of ASCII letters (keywords, key names).
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Appends the UTF-8 form of one code point (up to U+10FFFF).
void AppendUtf8(std::string& out, uint32_t codePoint);

// The UTF-8 character that starts at s[at] (at < s.size()), read as its first byte announces
// it: length 1 for ASCII and for a byte that cannot start a character (below 0xC0), 2 below
// 0xE0, 3 below 0xF0, else 4, cut short at the end of s; codePoint the bits those bytes spell
// (a byte below 0xC0 spells itself), whether or not they are well formed. valid says they are:
// a shortest form with every continuation byte in place, no surrogate, nothing above U+10FFFF.
struct Utf8Char {
  uint32_t codePoint;
  size_t length;
  bool valid;
};
Utf8Char NextUtf8(std::string_view s, size_t at);

// True when s is well-formed UTF-8 throughout (NextUtf8's valid for every character).
bool IsValidUtf8(std::string_view s);

// Where to cut s to keep at most `at` bytes without splitting a character: at itself, or the
// start of the character it falls in (s's size when s is no longer than at).
size_t Utf8CutPoint(std::string_view s, size_t at);

// s with its ASCII letters lower-cased; every other byte (UTF-8 included) as it stands.
std::string AsciiLower(std::string_view s);

// True when s starts with prefix, ASCII letters compared without regard to case.
bool StartsWithIgnoringAsciiCase(std::string_view s, std::string_view prefix);

// The blanks of hand-written settings and statements: space, tab, CR and LF.
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// s without the blanks (IsBlank) at either end.
std::string TrimBlanks(std::string_view s);

// The part of a Windows path after its last "\" or ":" (the whole path when it has neither),
// and the part up to and including it ("" when it has neither): together, the whole path.
std::string FileNamePart(const std::string& path);
std::string DirectoryPart(const std::string& path);

// Characters that no Windows file name may hold: the separators, the drive colon, the
// wildcards and quote, the redirections, and the control characters (DEL included).
bool ForbiddenInFileName(char c);

// The text the failure display shows: "." appended unless the last character is an ASCII
// character at or below '.' (control characters, space, "!" to ".") or full-width
// punctuation that closes or stops a sentence ("。", "！", "？", "）", "」", "”", "；", "…" and
// the like). Any other last character (a Chinese character, a letter, a digit) gets the ".".
std::string WithClosingPeriod(std::string_view message);

// The ways the tool writes a length of time. Each place has always written its own, and the
// user and the hotline know them as they are.
enum class DurationForm {
  // Seconds with three decimals, below zero as zero: "0.250", "61.000" (the run's record).
  Fixed,
  // Whole and fractional seconds without trailing zeros, of whole milliseconds: "1", "0.5",
  // "1.25" (the network's waits, "超时（N 秒）").
  Shortest,
  // With its unit: "5 分钟" for whole minutes, else the seconds rounded up, "90 秒" (the run's
  // bound).
  MinutesOrSeconds,
};

std::string DurationText(std::chrono::duration<double> length, DurationForm form);

// Two CR characters: the separator between a message of ours and an underlying one.
inline constexpr const char* kPartSeparator = "\r\r";

// The parts of a text, each after the separator, the empty ones left out.
inline std::string JoinParts(std::initializer_list<std::string> parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += kPartSeparator;
    joined += part;
  }
  return joined;
}

}  // namespace autoreg

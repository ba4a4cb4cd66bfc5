#include <errno.h>
#include <iconv.h>

#include "common/codepage.h"
#include "common/scoped.h"
#include "common/text.h"

namespace autoreg {
namespace {

std::string IconvName(unsigned codePage) {
  switch (codePage) {
    case 65001:
      return "UTF-8";
    case 936:
      return "CP936";
    case 0:
      return "CP437";  // tables of DOS-era tools that carry no code page
    default:
      return "CP" + std::to_string(codePage);
  }
}

// Converts with iconv; an invalid input sequence costs one input byte and produces
// `replacement` instead of failing.
std::string Convert(const std::string& from, const std::string& to, std::string_view in,
                    std::string_view replacement, bool* clean = nullptr) {
  if (clean) *clean = true;
  const IconvHandle converter(iconv_open(to.c_str(), from.c_str()));
  if (!converter) return std::string(in);
  iconv_t cd = converter.get();
  std::string out;
  out.reserve(in.size() * 2);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buf[4096];
  while (srcLeft > 0) {
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (incomplete sequence at the end): skip one byte.
      out.append(replacement);
      if (clean) *clean = false;
      ++src;
      --srcLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

// Windows gives the GBK code points that have no standard character private-use characters;
// glibc rejects them. The three user-defined areas map row by row:
unsigned UserDefinedArea936(unsigned lead, unsigned trail) {
  if (lead >= 0xAA && lead <= 0xAF && trail >= 0xA1 && trail <= 0xFE)
    return 0xE000 + (lead - 0xAA) * 94 + (trail - 0xA1);
  if (lead >= 0xF8 && lead <= 0xFE && trail >= 0xA1 && trail <= 0xFE)
    return 0xE234 + (lead - 0xF8) * 94 + (trail - 0xA1);
  if (lead >= 0xA1 && lead <= 0xA7 && trail >= 0x40 && trail <= 0xA0 && trail != 0x7F)
    return 0xE4C6 + (lead - 0xA1) * 96 + (trail - 0x40) - (trail > 0x7F ? 1 : 0);
  return 0;
}

// ... and the unassigned code points left in the symbol rows and at D7FA and FE50 take U+E766
// onwards, in code order. These runs are what MultiByteToWideChar(936) gives (measured under
// Wine; cp936_test checks the whole page against it).
struct PuaRun {
  unsigned short first, last;
};
constexpr PuaRun kPuaRuns936[] = {
    {0xA2AB, 0xA2B0}, {0xA2E3, 0xA2E4}, {0xA2EF, 0xA2F0}, {0xA2FD, 0xA2FE}, {0xA4F4, 0xA4FE},
    {0xA5F7, 0xA5FE}, {0xA6B9, 0xA6C0}, {0xA6D9, 0xA6DF}, {0xA6EC, 0xA6ED}, {0xA6F3, 0xA6F3},
    {0xA6F6, 0xA6FE}, {0xA7C2, 0xA7D0}, {0xA7F2, 0xA7FE}, {0xA896, 0xA8A0}, {0xA8BC, 0xA8BC},
    {0xA8BF, 0xA8BF}, {0xA8C1, 0xA8C4}, {0xA8EA, 0xA8FE}, {0xA958, 0xA958}, {0xA95B, 0xA95B},
    {0xA95D, 0xA95F}, {0xA989, 0xA995}, {0xA997, 0xA9A3}, {0xA9F0, 0xA9FE}, {0xD7FA, 0xD7FE},
    {0xFE50, 0xFE7E}, {0xFE80, 0xFEA0},
};

unsigned PrivateUse936(unsigned lead, unsigned trail) {
  if (const unsigned cp = UserDefinedArea936(lead, trail)) return cp;
  const unsigned code = lead << 8 | trail;
  unsigned next = 0xE766;
  for (const PuaRun& run : kPuaRuns936) {
    if (code >= run.first && code <= run.last) return next + (code - run.first);
    next += run.last - run.first + 1;
  }
  return 0;
}

// Code page 936 as MultiByteToWideChar decodes it, so that a table reads the same on every
// platform: iconv for the standard pairs, and Windows' answers where glibc differs. A lead byte
// (0x81-0xFE) takes the next byte with it whatever it is, except a NUL or the end of the data;
// a pair that is no character, and a lead byte without its pair, become "?".
std::string Cp936ToUtf8(std::string_view bytes) {
  const IconvHandle converter(iconv_open("UTF-8", "CP936"));
  iconv_t cd = converter.get();
  std::string out;
  out.reserve(bytes.size() * 2);
  size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    if (b == 0x80 || b == 0xFF) {
      AppendUtf8(out, b == 0x80 ? 0x20AC : 0xF8F5);
      ++i;
      continue;
    }
    if (i + 1 == bytes.size() || bytes[i + 1] == '\0') {
      out += '?';
      ++i;
      continue;
    }
    const auto t = static_cast<unsigned char>(bytes[i + 1]);
    i += 2;
    if (t < 0x40 || t == 0x7F || t == 0xFF) {
      out += '?';
    } else if (const unsigned cp = PrivateUse936(b, t)) {
      AppendUtf8(out, cp);
    } else {
      char pair[2] = {static_cast<char>(b), static_cast<char>(t)};
      char* src = pair;
      size_t srcLeft = sizeof pair;
      char buf[8];
      char* dst = buf;
      size_t dstLeft = sizeof buf;
      if (converter && iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1) &&
          srcLeft == 0) {
        out.append(buf, static_cast<size_t>(dst - buf));
      } else {
        out += '?';
        if (converter) iconv(cd, nullptr, nullptr, nullptr, nullptr);
      }
    }
  }
  return out;
}

}  // namespace

std::string CodePageToUtf8(unsigned codePage, std::string_view bytes) {
  if (codePage == 936) return Cp936ToUtf8(bytes);
  return Convert(IconvName(codePage), "UTF-8", bytes, "\xEF\xBF\xBD");
}

std::string Utf8ToCodePage(unsigned codePage, std::string_view utf8) {
  if (codePage == 65001) return std::string(utf8);
  // An unencodable character is a whole UTF-8 sequence: skip its continuation bytes too.
  std::string out;
  const std::string target = IconvName(codePage);
  size_t i = 0;
  while (i < utf8.size()) {
    const size_t len = NextUtf8(utf8, i).length;
    bool clean = true;
    std::string piece = Convert("UTF-8", target, utf8.substr(i, len), "", &clean);
    out += (clean && !piece.empty()) ? piece : "?";
    i += len;
  }
  return out;
}

unsigned AnsiCodePage() { return 936; }

}  // namespace autoreg

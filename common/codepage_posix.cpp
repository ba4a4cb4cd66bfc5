#include <errno.h>
#include <iconv.h>

#include "common/codepage.h"

namespace autoreg {
namespace {

std::string IconvName(unsigned codePage) {
  switch (codePage) {
    case 65001: return "UTF-8";
    case 936: return "CP936";
    case 0: return "CP437";  // tables of DOS-era tools that carry no code page
    default: return "CP" + std::to_string(codePage);
  }
}

// Converts with iconv; an invalid input sequence costs one input byte and produces
// `replacement` instead of failing.
std::string Convert(const std::string& from, const std::string& to, std::string_view in,
                    std::string_view replacement, bool* clean = nullptr) {
  if (clean) *clean = true;
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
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
  iconv_close(cd);
  return out;
}

}  // namespace

std::string CodePageToUtf8(unsigned codePage, std::string_view bytes) {
  return Convert(IconvName(codePage), "UTF-8", bytes, "\xEF\xBF\xBD");
}

std::string Utf8ToCodePage(unsigned codePage, std::string_view utf8) {
  if (codePage == 65001) return std::string(utf8);
  // An unencodable character is a whole UTF-8 sequence: skip its continuation bytes too.
  std::string out;
  const std::string target = IconvName(codePage);
  size_t i = 0;
  while (i < utf8.size()) {
    size_t len = 1;
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xF0) len = 4; else if (c >= 0xE0) len = 3; else if (c >= 0xC0) len = 2;
    if (i + len > utf8.size()) len = utf8.size() - i;
    bool clean = true;
    std::string piece = Convert("UTF-8", target, utf8.substr(i, len), "", &clean);
    out += (clean && !piece.empty()) ? piece : "?";
    i += len;
  }
  return out;
}

unsigned AnsiCodePage() { return 936; }

}  // namespace autoreg

#include "db/paradox_value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/codepage.h"
#include "db/blob_file.h"
#include "db/byte_decoder.h"
#include "db/texts.h"

namespace autoreg {
namespace {

[[noreturn]] void Invalid(const std::string& what) { throw ParadoxFormatError(what); }
[[noreturn]] void NotAnInteger(const std::string& text) {
  throw ConvertError(db_texts::NotAnInteger(text));
}

bool AllZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

// The sortable integer encoding: big-endian, top bit flipped.
int64_t SortableInt(const uint8_t* p, size_t n) {
  uint64_t raw = ByteDecoder(p, n).Be(n);
  const uint64_t sign = uint64_t{1} << (8 * n - 1);
  raw ^= sign;
  // Sign-extend from n bytes.
  if (raw & sign) return static_cast<int64_t>(raw | ~((sign << 1) - 1));
  return static_cast<int64_t>(raw);
}

// Positive doubles have the top bit set (clear it); negative ones have every byte inverted.
double SortableDouble(const uint8_t* p) {
  uint64_t bits = ByteDecoder(p, 8).U64BE();
  bits = (bits >> 63) ? bits & ~(uint64_t{1} << 63) : ~bits;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

std::string DoubleText(double d) {
  if (std::isnan(d) || std::isinf(d)) Invalid(db_texts::kBadFloat);
  if (d == 0) return "0";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", d);
  return buf;
}

std::string HexText(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 0xF];
  }
  return s;
}

// Days before 1 Jan 0001 in the proleptic Gregorian calendar are not dates; 3652059 is
// 31 Dec 9999.
constexpr int64_t kMaxDay = 3652059;
constexpr int64_t kMsPerDay = 86400000;

std::string DateText(int64_t day) {
  if (day < 1 || day > kMaxDay) Invalid(db_texts::BadDate(day));
  int y, m, d;
  ParadoxDayToDate(day, &y, &m, &d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

std::string TimeText(int64_t ms) {
  if (ms < 0 || ms >= kMsPerDay) Invalid(db_texts::BadTime(ms));
  char buf[20];
  const int h = static_cast<int>(ms / 3600000), mi = static_cast<int>(ms / 60000 % 60),
            s = static_cast<int>(ms / 1000 % 60), milli = static_cast<int>(ms % 1000);
  if (milli)
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", h, mi, s, milli);
  else
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, mi, s);
  return buf;
}

// Sign and the decimal digits of a BCD value: "-" or "", integer digits (no leading zeros,
// at least one) and exactly `decimals` fraction digits.
struct Bcd {
  bool negative = false;
  std::string whole, fraction;
};

Bcd DecodeBcd(const ParadoxField& f, const uint8_t* p) {
  Bcd v;
  const bool positive = (p[0] & 0x80) != 0;
  const size_t decimals = f.sizeByte;  // checked <= 32 with the header
  std::string digits;
  for (int i = 1; i < 17; ++i) {
    for (int half = 0; half < 2; ++half) {
      unsigned nib = half == 0 ? p[i] >> 4 : p[i] & 0xF;
      if (!positive) nib ^= 0xF;
      if (nib > 9) Invalid(db_texts::kBadBcd);
      digits += static_cast<char>('0' + nib);
    }
  }
  v.whole = digits.substr(0, 32 - decimals);
  v.fraction = digits.substr(32 - decimals);
  const size_t nz = v.whole.find_first_not_of('0');
  v.whole = nz == std::string::npos ? "0" : v.whole.substr(nz);
  v.negative =
      !positive && (v.whole != "0" || v.fraction.find_first_not_of('0') != std::string::npos);
  return v;
}

int32_t RoundToInt32(double d, const std::string& text) {
  if (std::isnan(d)) NotAnInteger(text);
  const double r = std::nearbyint(d);  // the default rounding mode: half to even
  if (r < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
      r > static_cast<double>(std::numeric_limits<int32_t>::max()))
    NotAnInteger(text);
  return static_cast<int32_t>(r);
}

int32_t BcdToInt32(const Bcd& v, const std::string& text) {
  if (v.whole.size() > 10) NotAnInteger(text);
  int64_t n = std::stoll(v.whole);
  if (!v.fraction.empty()) {
    const char first = v.fraction[0];
    const bool restZero = v.fraction.find_first_not_of('0', 1) == std::string::npos;
    if (first > '5' || (first == '5' && (!restZero || n % 2 == 1))) ++n;
  }
  if (v.negative) n = -n;
  if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
    NotAnInteger(text);
  return static_cast<int32_t>(n);
}

// Memo and BLOB fields keep the start of their value (the "leader") in the record and a
// 10-byte reference behind it: where in the .MB file, length, modification number. A value
// no longer than the leader is read from the leader, as the engine keeps it there too.
std::string BlobBytes(const ParadoxField& f, const uint8_t* p, BlobFile* blobs) {
  const size_t leader = f.size - 10;
  ByteDecoder in(p + leader, 10);
  const uint32_t where = in.U32LE();
  const uint32_t length = in.U32LE();
  if (length <= leader) return std::string(reinterpret_cast<const char*>(p), length);
  if (where == 0) Invalid(db_texts::BlobLeaderOverrun(length, leader));
  if (!blobs) Invalid(db_texts::BlobInMbFile(length));
  return blobs->Read(where, length, f.type == kPxGraphic);
}

}  // namespace

void ParadoxDayToDate(int64_t day, int* year, int* month, int* dayOfMonth) {
  // Days since 1 March of year 0, counted in 400-year eras (146097 days each).
  int64_t z = day + 305;  // day 1 (1 Jan 0001) is 306 days after 1 Mar 0000
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  *month = static_cast<int>(m);
  *dayOfMonth = static_cast<int>(d);
}

bool ParadoxIsNull(const ParadoxField& f, const uint8_t* p) {
  switch (f.type) {
    case kPxAlpha:
      return p[0] == 0;
    case kPxMemo:
    case kPxBlob:
    case kPxFmtMemo:
    case kPxOle:
    case kPxGraphic:
      return AllZero(p + f.size - 10, 10);
    default:
      return AllZero(p, f.size);
  }
}

uint64_t ParadoxStoredLength(const ParadoxField& f, const uint8_t* p) {
  if (ParadoxIsNull(f, p)) return 0;
  switch (f.type) {
    case kPxAlpha:
      return strnlen(reinterpret_cast<const char*>(p), f.size);
    case kPxMemo:
    case kPxBlob:
    case kPxFmtMemo:
    case kPxOle:
    case kPxGraphic: {
      ByteDecoder in(p + f.size - 10 + 4, 4);
      return in.U32LE();
    }
    default:
      return f.size;
  }
}

std::string ParadoxText(const ParadoxField& f, const uint8_t* p, unsigned codePage,
                        BlobFile* blobs) {
  if (ParadoxIsNull(f, p)) return {};
  switch (f.type) {
    case kPxAlpha: {
      const size_t n = strnlen(reinterpret_cast<const char*>(p), f.size);
      return CodePageToUtf8(codePage, std::string_view(reinterpret_cast<const char*>(p), n));
    }
    case kPxShort:
    case kPxLong:
    case kPxAutoInc:
      return std::to_string(SortableInt(p, f.size));
    case kPxNumber:
    case kPxCurrency:
      return DoubleText(SortableDouble(p));
    case kPxLogical:
      if (p[0] == 0x80) return "False";
      if (p[0] == 0x81) return "True";
      Invalid(db_texts::BadLogical(p[0]));
    case kPxDate:
      return DateText(SortableInt(p, 4));
    case kPxTime:
      return TimeText(SortableInt(p, 4));
    case kPxTimestamp: {
      const double v = SortableDouble(p);
      if (!(v >= kMsPerDay && v < (kMaxDay + 1) * static_cast<double>(kMsPerDay)))
        Invalid(db_texts::BadTimestamp(DoubleText(v)));
      const int64_t ms = static_cast<int64_t>(v);
      return DateText(ms / kMsPerDay) + " " + TimeText(ms % kMsPerDay);
    }
    case kPxBcd: {
      const Bcd v = DecodeBcd(f, p);
      return (v.negative ? "-" : "") + v.whole + (v.fraction.empty() ? "" : "." + v.fraction);
    }
    case kPxBytes:
      return HexText(p, f.size);
    case kPxMemo:
    case kPxFmtMemo:
    case kPxBlob:
    case kPxOle:
    case kPxGraphic: {
      const std::string bytes = BlobBytes(f, p, blobs);
      if (f.type == kPxMemo || f.type == kPxFmtMemo) return CodePageToUtf8(codePage, bytes);
      return HexText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    default:
      Invalid(db_texts::kUnknownFieldType);
  }
}

int32_t ParadoxInteger(const ParadoxField& f, const uint8_t* p, unsigned codePage,
                       BlobFile* blobs) {
  switch (f.type) {
    case kPxShort:
    case kPxLong:
    case kPxAutoInc: {
      if (ParadoxIsNull(f, p)) return 0;
      const int64_t v = SortableInt(p, f.size);
      if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        NotAnInteger(std::to_string(v));
      return static_cast<int32_t>(v);
    }
    case kPxNumber:
    case kPxCurrency:
      if (ParadoxIsNull(f, p)) return 0;
      return RoundToInt32(SortableDouble(p), ParadoxText(f, p, codePage));
    case kPxBcd:
      if (ParadoxIsNull(f, p)) return 0;
      return BcdToInt32(DecodeBcd(f, p), ParadoxText(f, p, codePage));
    default: {
      // No whole number in range is written in more than a few dozen characters; a memo of
      // megabytes is refused from its length, never read from the .MB file to find that out.
      constexpr uint64_t kLongestNumberText = 64;
      if (ParadoxStoredLength(f, p) > kLongestNumberText) {
        const size_t inRecord = f.type == kPxAlpha ? f.size : f.size - 10;
        const size_t shown = std::min<size_t>(inRecord, 16);
        NotAnInteger(
            CodePageToUtf8(codePage, std::string_view(reinterpret_cast<const char*>(p), shown)) +
            "…");
      }
      return TextToInteger(ParadoxText(f, p, codePage, blobs));
    }
  }
}

int32_t TextToInteger(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size()) NotAnInteger(text);
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') NotAnInteger(text);
    v = v * 10 + (c - '0');
    if (v > int64_t{1} << 32) NotAnInteger(text);
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    NotAnInteger(text);
  return static_cast<int32_t>(v);
}

}  // namespace autoreg

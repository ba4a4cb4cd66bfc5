#include "app/update/taxpayer_box.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/next_step_texts.h"
#include "common/text.h"

namespace autoreg {
namespace {

namespace next = app_texts::next_step;

// Names the settings file, a section, or a key with its value ("mode=passive").
bool NamesSetting(const std::string& text) {
  for (const char* mark : {"autoreg.ini", "设置文件", "[ftp]", "[help]"})
    if (text.find(mark) != std::string::npos) return true;
  // A key with its value: a name of letters (or "_") right before "=". No <regex>: it would
  // more than double the size of the shipped program.
  for (size_t eq = text.find('='); eq != std::string::npos; eq = text.find('=', eq + 1)) {
    const char before = eq > 0 ? text[eq - 1] : ' ';
    if (std::isalpha(static_cast<unsigned char>(before)) || before == '_') return true;
  }
  return false;
}

// A sentence written for whoever keeps the settings. Only our own (Chinese) sentences are
// looked at; a server's English words stay as they came.
bool IsSettingsAdvice(const std::string& sentence) {
  const bool ours = std::any_of(sentence.begin(), sentence.end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  return ours && NamesSetting(sentence);
}

// Our sentences end with a full-width mark or a line break; what follows a mark up to the
// next one is the next sentence.
std::vector<std::string> Sentences(const std::string& part) {
  std::vector<std::string> out;
  size_t begin = 0;
  size_t pos = 0;
  while (pos < part.size()) {
    size_t end = std::string::npos;
    for (const std::string_view mark : {"。", "！", "？", "\r", "\n"})
      if (part.compare(pos, mark.size(), mark) == 0) end = pos + mark.size();
    if (end == std::string::npos) {
      ++pos;
      continue;
    }
    out.push_back(part.substr(begin, end - begin));
    begin = pos = end;
  }
  if (begin < part.size()) out.push_back(part.substr(begin));
  return out;
}

void AddAdvice(std::string& advice, const std::string& sentence) {
  std::string clean = sentence;
  while (!clean.empty() && (clean.back() == '\r' || clean.back() == '\n')) clean.pop_back();
  if (clean.empty()) return;
  if (!advice.empty()) advice += " ";
  advice += clean;
}

// The sentence without a remark in brackets that names a setting ("按设置（tls=explicit）开始"
// reads "按设置开始"); the rest of the sentence may tell of the failure.
std::string WithoutBracketedSettings(const std::string& sentence) {
  const std::string open = "（", close = "）";
  std::string out = sentence;
  size_t from = 0;
  while ((from = out.find(open, from)) != std::string::npos) {
    const size_t end = out.find(close, from);
    if (end == std::string::npos) break;
    const std::string inner = out.substr(from + open.size(), end - from - open.size());
    if (NamesSetting(inner))
      out.erase(from, end + close.size() - from);
    else
      from = end;
  }
  return out;
}

// One part of the failure's text with the settings advice taken out. A sentence that tells
// of the failure and then says "，请…" keeps its telling and loses the request.
std::string WithoutAdvice(const std::string& part, std::string& advice) {
  std::string kept;
  for (const std::string& written : Sentences(part)) {
    if (!IsSettingsAdvice(written)) {
      kept += written;
      continue;
    }
    // The staff read the sentence whole, with its remark.
    const std::string sentence = WithoutBracketedSettings(written);
    if (!IsSettingsAdvice(sentence)) {
      kept += sentence;
      AddAdvice(advice, written);
      continue;
    }
    const size_t request = sentence.find("，请");
    if (request != std::string::npos && request > 0) {
      kept += sentence.substr(0, request) + "。";
      AddAdvice(advice, sentence.substr(request + std::string_view("，").size()));
    } else {
      AddAdvice(advice, sentence);
    }
  }
  while (!kept.empty() && (kept.back() == '\r' || kept.back() == '\n')) kept.pop_back();
  return kept;
}

std::string NextStep(const UpdateOutcome& outcome, const std::string& phone) {
  const int code = outcome.exitCode;
  switch (*outcome.stage) {
    case UpdateStage::InvoicingSystem:
      return next::InvoicingSystem(phone, code);
    case UpdateStage::Settings:
      return next::Settings(phone, code);
    case UpdateStage::Connection:
      // What passes by itself is most often the network; a refused login or certificate
      // is for the provider.
      return outcome.transient ? next::Network(phone, code) : next::Server(phone, code);
    case UpdateStage::NotOnServer:
      return next::NotOnServer(phone, code);
    case UpdateStage::Transfer:
      return next::Transfer(phone, code);
    case UpdateStage::Year:
      return next::Year(phone, code);
    case UpdateStage::TimedOut:
      return next::Network(phone, code);
    case UpdateStage::Cancelled:
      return next::kCancelled;
  }
  return next::Server(phone, code);
}

}  // namespace

TaxpayerBox ForTaxpayer(const UpdateOutcome& outcome, const std::string& phone) {
  TaxpayerBox box;
  if (!outcome.stage) {
    box.text = outcome.text;
    return box;
  }
  std::string told;
  if (*outcome.stage == UpdateStage::Settings) {
    // Every settings text is about the file and its keys: the staff get it whole.
    told = next::kSettingsIncomplete;
    AddAdvice(box.staffAdvice, outcome.text);
  } else {
    const std::string separator = kPartSeparator;
    size_t begin = 0;
    while (begin <= outcome.text.size()) {
      size_t end = outcome.text.find(separator, begin);
      if (end == std::string::npos) end = outcome.text.size();
      const std::string part =
          WithoutAdvice(outcome.text.substr(begin, end - begin), box.staffAdvice);
      if (!part.empty()) told += (told.empty() ? "" : separator) + part;
      begin = end + separator.size();
    }
  }
  box.text = told + kPartSeparator + NextStep(outcome, phone);
  return box;
}

std::string TaxpayerBoxText(const UpdateOutcome& outcome, const std::string& phone,
                            RunRecord& record) {
  const TaxpayerBox box = ForTaxpayer(outcome, phone);
  if (!box.staffAdvice.empty()) record.Add(next::kStaffAdvice + box.staffAdvice);
  return box.text;
}

std::string HotlineText(const std::string& written) {
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < written.size() && chars < kMaxHotlineChars;) {
    // The settings file is decoded to UTF-8 already; a malformed byte counts as itself.
    const auto lead = static_cast<unsigned char>(written[i]);
    const size_t n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t cp = n == 1 ? lead : lead & (0x7F >> n);
    for (size_t k = 1; k < n && i + k < written.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(written[i + k]) & 0x3F);
    i += n;
    const bool control = cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
    const bool direction = (cp >= 0x200E && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
                           (cp >= 0x2066 && cp <= 0x2069) || cp == 0x061C;
    if (control || direction) continue;
    AppendUtf8(out, cp);
    ++chars;
  }
  return TrimBlanks(out);
}

}  // namespace autoreg

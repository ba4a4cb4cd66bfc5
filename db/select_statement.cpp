#include "db/select_statement.h"

#include "common/errors.h"
#include "common/text.h"
#include "db/texts.h"

namespace autoreg {
namespace {

class Words {
 public:
  explicit Words(const std::string& s) : s_(s) {}
  void SkipBlanks() {
    while (i_ < s_.size() && IsBlank(s_[i_])) ++i_;
  }
  // Consumes word (ASCII, any case) followed by a blank or the end; at least one blank
  // before it was skipped by the caller.
  bool Keyword(const char* word) {
    SkipBlanks();
    const std::string_view w(word);
    if (!StartsWithIgnoringAsciiCase(std::string_view(s_).substr(i_), w)) return false;
    i_ += w.size();
    return true;
  }
  bool Char(char c) {
    SkipBlanks();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // True when the word just read ends here: a blank, the end, or an opening quote follows.
  bool WordEnds() const {
    return i_ >= s_.size() || IsBlank(s_[i_]) || s_[i_] == '[' || s_[i_] == '"' || s_[i_] == '`' ||
           s_[i_] == '*';
  }
  std::string Name() {
    SkipBlanks();
    if (i_ >= s_.size()) return {};
    const char open = s_[i_];
    if (open == '[' || open == '"' || open == '`') {
      const char close = open == '[' ? ']' : open;
      const size_t end = s_.find(close, i_ + 1);
      if (end == std::string::npos) return {};
      std::string name = s_.substr(i_ + 1, end - i_ - 1);
      i_ = end + 1;
      return name;
    }
    const size_t start = i_;
    while (i_ < s_.size() && !IsBlank(s_[i_]) && s_[i_] != ';') ++i_;
    return s_.substr(start, i_ - start);
  }
  bool AtEnd() {
    SkipBlanks();
    return i_ >= s_.size();
  }

 private:
  const std::string& s_;
  size_t i_ = 0;
};

[[noreturn]] void Unsupported(const std::string& sql) {
  throw EDatabaseError(db_texts::UnsupportedStatement(sql));
}

}  // namespace

std::string ParseSelectAll(const std::string& sql) {
  Words w(sql);
  if (!w.Keyword("select") || !w.WordEnds() || !w.Char('*') || !w.Keyword("from") || !w.WordEnds())
    Unsupported(sql);
  const std::string name = w.Name();
  w.Char(';');
  if (name.empty() || !w.AtEnd()) Unsupported(sql);
  // The name becomes a file name: nothing that could leave the data source or name a device.
  for (char c : name)
    if (ForbiddenInFileName(c)) throw EDatabaseError(db_texts::BadTableName(name));
  if (name == "." || name == ".." || name.find("..") != std::string::npos)
    throw EDatabaseError(db_texts::BadTableName(name));
  return name;
}

}  // namespace autoreg

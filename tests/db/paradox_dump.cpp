// Prints a Paradox table as our reader sees it, in UTF-8: the header facts, the fields and
// every row, in the form `make_paradox dump` prints from pxlib, so that the two can be
// compared line by line. Memo, BLOB and graphic values kept in the table's .MB file are read
// from it, the file found beside the table as the product finds it. A value that cannot be
// read prints as <ERROR: message>. CR, LF and backslash in a value print as \r, \n and \\,
// so that one row stays one line. The listing is written as the rows are read, so a table of
// any size costs a few blocks of memory, and the rows before a damaged block are printed
// before the failure.
#include <cstdio>
#include <string>

#include "common/codepage.h"
#include "common/errors.h"
#include "db/byte_source.h"
#include "db/paradox_table.h"
#include "tests/support/listing_text.h"

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include "common/wide.h"
#endif

using namespace autoreg;
using autoreg::test::ListingText;

namespace {

// Raw UTF-8 bytes to stdout, whatever the console's code page, in pieces of about 64 KiB.
class Output {
 public:
  ~Output() { Flush(); }
  Output& operator<<(const std::string& text) {
    buffer_ += text;
    if (buffer_.size() >= 0x10000) Flush();
    return *this;
  }
  void Flush() {
#ifdef _WIN32
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), buffer_.data(), static_cast<DWORD>(buffer_.size()),
              &written, nullptr);
#else
    std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
    std::fflush(stdout);
#endif
    buffer_.clear();
  }

 private:
  std::string buffer_;
};

void List(ParadoxTable& t, Output& out) {
  const ParadoxHeader& h = t.Header();
  out << "version: " + h.VersionText() + "\n";
  out << "codepage: " + std::to_string(h.codePage) + "\n";
  out << "blocksize: " + std::to_string(h.blockSize) + "\n";
  out << "records: " + std::to_string(h.numRecords) + "\n";
  for (const auto& f : h.fields) {
    const char letter = ParadoxTypeLetter(f.type);
    const bool sized = letter == 'A' || letter == 'Y' || letter == '#' || letter == 'M' ||
                       letter == 'B' || letter == 'F' || letter == 'O' || letter == 'G';
    out << "field: " + f.name + " " + letter + (sized ? std::to_string(f.sizeByte) : "") + "\n";
  }
  for (bool more = t.First(); more; more = t.Next()) {
    std::string line = "row:";
    for (size_t i = 0; i < h.fields.size(); ++i) {
      line += i ? " | " : " ";
      try {
        line += t.IsNull(i) ? "<NULL>" : ListingText(t.Text(i));
      } catch (const Exception& e) {
        line += "<ERROR: " + ListingText(e.what()) + ">";
      }
    }
    out << line + "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: paradox_dump FILE.DB\n");
    return 2;
  }
#ifdef _WIN32
  // argv is in the ANSI code page; the wide command line has the name as it is.
  int wargc = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
  std::string path = wargc == 2 ? Narrow(wargv[1]) : argv[1];
  LocalFree(wargv);
#else
  std::string path = argv[1];
#endif
  const size_t slash = path.find_last_of("/\\");
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string name = file;
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  Output out;
  try {
    // The .MB file as the query opens it: the table's name with ".MB", in the table's
    // directory, opened when a value first needs it.
    ParadoxTable table(OpenTableFile(dir, file), name, AnsiCodePage(),
                       [dir, name] { return OpenTableFile(dir, name + ".MB"); });
    List(table, out);
  } catch (const Exception& e) {
    out.Flush();
    std::fprintf(stderr, "paradox_dump: %s\n", e.what());
    return 1;
  }
  return 0;
}

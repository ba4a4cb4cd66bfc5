// Prints a Paradox table as our reader sees it, in UTF-8: the header facts, the fields and
// every row, in the form `make_paradox dump` prints from pxlib, so that the two can be
// compared line by line. A value that cannot be read prints as <ERROR: message>.
#include <cstdio>
#include <string>

#include "common/codepage.h"
#include "common/errors.h"
#include "db/byte_source.h"
#include "db/paradox_table.h"

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include "common/wide.h"
#endif

using namespace autoreg;

namespace {

std::string Listing(ParadoxTable& t) {
  const ParadoxHeader& h = t.Header();
  std::string out = "version: " + h.VersionText() + "\n";
  out += "codepage: " + std::to_string(h.codePage) + "\n";
  out += "blocksize: " + std::to_string(h.blockSize) + "\n";
  out += "records: " + std::to_string(h.numRecords) + "\n";
  for (const auto& f : h.fields) {
    const char letter = ParadoxTypeLetter(f.type);
    const bool sized = letter == 'A' || letter == 'Y' || letter == '#' || letter == 'M' ||
                       letter == 'B' || letter == 'F' || letter == 'O' || letter == 'G';
    out += "field: " + f.name + " " + letter + (sized ? std::to_string(f.sizeByte) : "") + "\n";
  }
  for (bool more = t.First(); more; more = t.Next()) {
    out += "row:";
    for (size_t i = 0; i < h.fields.size(); ++i) {
      out += i ? " | " : " ";
      try {
        out += t.IsNull(i) ? "<NULL>" : t.Text(i);
      } catch (const Exception& e) {
        out += std::string("<ERROR: ") + e.what() + ">";
      }
    }
    out += "\n";
  }
  return out;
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
  try {
    ParadoxTable table(OpenTableFile(dir, file), name, AnsiCodePage());
    const std::string text = Listing(table);
#ifdef _WIN32
    // Raw UTF-8 bytes to stdout, whatever the console's code page.
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
#else
    std::fwrite(text.data(), 1, text.size(), stdout);
#endif
  } catch (const Exception& e) {
    std::fprintf(stderr, "paradox_dump: %s\n", e.what());
    return 1;
  }
  return 0;
}

// The elevated tool's opens, led to a named pipe as a user could lead them (a junction in a
// folder they may change, to an object-manager link): neither the registration file nor a
// table is taken from a pipe. (The identification-only flags of those opens cannot be seen
// here: Wine lets a pipe's server impersonate its client whatever the client asked for.)
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "common/errors.h"
#include "common/wide.h"
#include "db/byte_source.h"
#include "ftp/replacement_file.h"
#include "ftp/texts.h"

using namespace autoreg;

namespace {

// A named pipe waiting for a client; a client can open it as soon as it exists.
class Pipe {
 public:
  explicit Pipe(const std::string& name)
      : path_("\\\\.\\pipe\\" + name),
        pipe_(CreateNamedPipeW(Widen(path_).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                               1, 4096, 4096, 0, nullptr)) {}
  ~Pipe() { CloseHandle(pipe_); }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool Valid() const { return pipe_ != INVALID_HANDLE_VALUE; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  HANDLE pipe_;
};

std::string UniqueName(const char* what) {
  return std::string("autoreg-") + what + "-" + std::to_string(GetCurrentProcessId());
}

std::string FailureOf(void (*open)(const std::string& dir, const std::string& name),
                      const std::string& name) {
  try {
    open("\\\\.\\pipe", name);
  } catch (const Exception& e) {
    return e.what();
  }
  return "(opened)";
}

TEST(RedirectedOpen, NeitherTheRegistrationFileNorATableIsTakenFromAPipe) {
  struct Case {
    const char* what;
    void (*open)(const std::string& dir, const std::string& name);
    const char* refusal;
  } cases[] = {
      {"registration file",
       [](const std::string& dir, const std::string& name) {
         const ReplacementFolder folder(dir + "\\" + name);
         ReplacementFile file(folder);
       },
       ftp_texts::kNotADiskFile},
      {"table", [](const std::string& dir, const std::string& name) { OpenTableFile(dir, name); },
       "不是普通文件"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = UniqueName(c.what[0] == 'r' ? "reg" : "table");
    const Pipe pipe(name);
    ASSERT_TRUE(pipe.Valid());
    const std::string failure = FailureOf(c.open, name);
    EXPECT_NE(failure.find(c.refusal), std::string::npos) << failure;
    EXPECT_NE(failure.find(pipe.Path()), std::string::npos) << "names what it refused: " << failure;
  }
}

}  // namespace

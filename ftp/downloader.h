// The FTP downloader that fetches the registration file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/failure.h"
#include "ftp/ftp_options.h"
#include "ftp/texts.h"
#include "net/ftp_client.h"

namespace autoreg {

// How long auto waits for the server's connection in active mode before it turns passive.
inline constexpr int kAutoAcceptTimeoutMs = 10000;

// The most a registration file may hold; they are a few KiB.
inline constexpr unsigned long long kMaxRegistrationFile = 64ull * 1024 * 1024;

// Which question found the file: the name list (NLST), or the size (SIZE) asked when the
// name list said nothing of it (pure-ftpd answers 550 to NLST of a file since 1.0.48).
enum class FileFoundBy { NameList, Size };

// The time limits of every session the downloader makes, and its own two: production's are
// the defaults, and only tests and benchmarks shorten them.
struct FtpLimits : net::FtpTimeLimits {
  // Auto mode's wait for the server's connection before it turns passive.
  int autoAcceptTimeout = kAutoAcceptTimeoutMs;
  // A file that grows beyond this stops the transfer.
  unsigned long long maxFileSize = kMaxRegistrationFile;
};

// One object for the process; each Download or Check is an exchange of its own, on a session
// made for it from the options it is given, and closed before it returns. Nothing of one
// exchange (connection, login, mode, failure) carries over to the next.
class FtpDownloader {
 public:
  explicit FtpDownloader(const FtpLimits& limits = {});
  virtual ~FtpDownloader();
  FtpDownloader(const FtpDownloader&) = delete;
  FtpDownloader& operator=(const FtpDownloader&) = delete;

  // Fetches the file named by localFile's last part into localFile: connects and logs in
  // (every failure there is a Failure of the connection stage: the connect-failure lead, for
  // a 530 the login-refused one, and the underlying cause), asks for a name list of that name
  // and, when the server answers NLST with 550 or 450 or lists nothing, for its size; raises
  // notFoundText (NotOnServer) when SIZE is not answered 213 either, or when RETR is answered
  // 550; retrieves the file, and disconnects on every way out. Any other failure of the
  // question is the connection's, with the connect-failure lead; a failure of the retrieval is
  // the transfer's, with the retrieval lead. The previous local file stays as it was until the
  // server has confirmed the transfer. Every line of the exchange goes to trace as it happens.
  void Download(const FtpOptions& options, const std::string& localFile,
                const std::string& notFoundText, const net::FtpTrace& trace = nullptr);

  // Everything Download does up to and including the question about the file, then
  // disconnects: true when the server lists it, false when it says there is no such file.
  // When that question brought nothing through a data connection, a name list of the login
  // directory makes one. Writes nothing anywhere. Failures as Download's.
  bool Check(const FtpOptions& options, const std::string& remote,
             const net::FtpTrace& trace = nullptr);

  // Whether a control connection is open: only while an exchange runs.
  bool Connected() const { return session_ && session_->Connected(); }
  // Whether the last Download or Check got as far as a login, and whether its data
  // connections ended up passive (in auto mode: whether it had to turn passive).
  bool LoggedIn() const { return loggedIn_; }
  bool PassiveUsed() const { return passiveUsed_; }
  // Which question of the last Check found the file.
  FileFoundBy FoundBy() const { return foundBy_; }
  // Whether the last Check saw data (or the end of an empty list) come through a data
  // connection; when not, why it could not tell.
  bool DataConnectionTested() const { return dataTested_; }
  const std::string& DataUntestedReason() const { return dataUntested_; }
  // Whether the last control connection went over IPv6 (and so EPRT or EPSV made its data
  // connections).
  bool IPv6Used() const { return ipv6Used_; }

 private:
  bool Pinned() const { return !options_->fingerprint.empty(); }
  // Whether the session at hand makes its data connections in passive mode.
  bool Passive() const { return session_->Passive(); }
  // A failure of the network layer at a step, as the user reads it: the cause's own lead
  // where it has one (TLS, a data connection), else stepLead, then the cause with the advice
  // for the mode at hand; with the kind given, the cause's reply code and whether it may pass
  // by itself.
  // stepAdvice goes with stepLead, for the staff.
  Failure Failed(Stage stage, const char* stepLead, const net::NetFailure& cause,
                 const char* stepAdvice = "") const;
  // Begins an exchange with options: a session in the mode they name (auto starts active),
  // not yet connected. End closes its connection, keeps what the accessors tell, and lets
  // the session, the options and the trace go; it runs on every way out of the exchange.
  void Begin(const FtpOptions& options, const net::FtpTrace& trace);
  void End();
  // A session with the exchange's options and trace; in auto mode's active try, with the
  // short wait for the server's connection.
  std::unique_ptr<net::FtpSession> NewSession(net::DataConnections data) const;
  // Logs in on the session at hand; failures become the texts Download describes.
  void LogIn();
  // The probe: true when the server lists the name, false when it says the file is not
  // there; any other failure is raised as the text the user reads.
  bool Probe(const std::string& remote);
  // The question itself: true when NLST lists something; after a 550 or 450 to NLST or an
  // empty list, true when SIZE is answered 213; other failures are raised as they come.
  bool ProbeOnce(const std::string& remote);
  // Runs a transfer in the mode at hand. In auto mode while still active (a session with the
  // short wait for the server's connection), when its data connection cannot be made: again
  // on a new session in passive mode, with a new login, which later transfers keep.
  void InMode(const std::function<void()>& transfer);

  const FtpLimits limits_;
  // The exchange at hand: its options and trace (only while it runs) and its session.
  const FtpOptions* options_ = nullptr;
  net::FtpTrace trace_;
  std::unique_ptr<net::FtpSession> session_;
  bool connected_ = false;
  bool loggedIn_ = false;
  bool passiveUsed_ = false;
  bool ipv6Used_ = false;
  FtpMode mode_ = FtpMode::Active;
  FileFoundBy foundBy_ = FileFoundBy::NameList;
  bool dataTested_ = false;
  std::string dataUntested_;
};

}  // namespace autoreg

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

class FtpDownloader {
 public:
  FtpDownloader();
  virtual ~FtpDownloader();
  FtpDownloader(const FtpDownloader&) = delete;
  FtpDownloader& operator=(const FtpDownloader&) = delete;

  // Connects and logs in. Every failure is a Failure of the connection stage: the
  // connect-failure lead (for a 530, the login-refused one) and the underlying cause.
  void Connect(const std::string& host, const std::string& user, const std::string& password);

  // Fetches the file named by localFile's last part into localFile: connects unless already
  // connected, asks for a name list of that name and, when the server answers NLST with 550
  // or 450 or lists nothing, for its size; raises notFoundText (NotOnServer) when SIZE is not
  // answered 213 either, or when RETR is answered 550; retrieves the file, and disconnects
  // on every way out. Any other failure of the question is the connection's, with the
  // connect-failure lead; a failure of the retrieval is the transfer's, with the retrieval
  // lead. The previous local file stays as it was until the server has confirmed the transfer.
  void Download(const std::string& host, const std::string& user, const std::string& password,
                const std::string& localFile, const std::string& notFoundText);

  // Everything Download does up to and including the question about the file, then
  // disconnects: true when the server lists it, false when it says there is no such file.
  // When that question brought nothing through a data connection, a name list of the login
  // directory makes one. Writes nothing anywhere. Failures as Download's.
  bool Check(const std::string& host, const std::string& user, const std::string& password,
             const std::string& remote);

  bool Connected() const { return connected_; }
  // Whether the last Download or Check got as far as a login, and whether its data
  // connections ended up passive (in auto mode: whether it had to turn passive).
  bool LoggedIn() const { return loggedIn_; }
  bool PassiveUsed() const { return session_->Passive; }
  // Which question of the last Check found the file.
  FileFoundBy FoundBy() const { return foundBy_; }
  // Whether the last Check saw data (or the end of an empty list) come through a data
  // connection; when not, why it could not tell.
  bool DataConnectionTested() const { return dataTested_; }
  const std::string& DataUntestedReason() const { return dataUntested_; }
  // Whether the last control connection went over IPv6 (and so EPRT or EPSV made its data
  // connections).
  bool IPv6Used() const { return session_->OverIPv6(); }
  void SetMode(FtpMode mode) { mode_ = mode; }
  // FTP over TLS (explicit), and the fingerprint the server's certificate must have ("": the
  // trust store and the host name decide).
  void SetTls(bool on, const std::string& fingerprint) {
    session_->Tls = on;
    session_->Fingerprint = fingerprint;
  }
  FtpMode Mode() const { return mode_; }
  // Auto mode's wait for the server's connection before it turns passive.
  int AutoAcceptTimeout = kAutoAcceptTimeoutMs;
  // A file that grows beyond this stops the transfer.
  unsigned long long MaxFileSize = kMaxRegistrationFile;
  // The component, for its port and time limits.
  net::FtpSession& Ftp() { return *session_; }

 private:
  bool Pinned() const { return !session_->Fingerprint.empty(); }
  // A failure of the network layer at a step, as the user reads it: the cause's own lead
  // where it has one (TLS, a data connection), else stepLead, then the cause with the advice
  // for the mode at hand; with the kind given, the cause's reply code and whether it may pass
  // by itself.
  // stepAdvice goes with stepLead, for the staff.
  Failure Failed(Stage stage, const char* stepLead, const net::ENetFailure& cause,
                 const char* stepAdvice = "") const;
  // Logs in with what the component holds; failures become the texts Connect describes.
  void LogIn();
  // The probe: true when the server lists the name, false when it says the file is not
  // there; any other failure is raised as the text the user reads.
  bool Probe(const std::string& remote);
  // The question itself: true when NLST lists something; after a 550 or 450 to NLST or an
  // empty list, true when SIZE is answered 213; other failures are raised as they come.
  bool ProbeOnce(const std::string& remote);
  // Runs a transfer in the mode at hand. In auto mode while still active: with the short
  // wait for the server's connection, and when its data connection cannot be made, again in
  // passive mode on a new control connection, which later transfers keep.
  void InMode(const std::function<void()>& transfer);

  std::unique_ptr<net::FtpSession> session_;
  bool connected_ = false;
  bool loggedIn_ = false;
  FtpMode mode_ = FtpMode::Active;
  FileFoundBy foundBy_ = FileFoundBy::NameList;
  bool dataTested_ = false;
  std::string dataUntested_;
};

}  // namespace autoreg

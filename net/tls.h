// TLS for the FTP exchange, client side only, over a connected Socket. On Windows it is the
// system's own TLS (SChannel, loaded at run time so that the exe keeps importing only
// KnownDLLs); other builds have none, and every call there fails with a message saying so.
//
// The server's certificate is always checked by this layer, never left to defaults: against
// a pinned SHA-256 fingerprint when the settings give one (and then against nothing else),
// otherwise against Windows' trust store and the host name. A failed check is a TLS failure
// (TlsUntrusted, TlsRevoked) before anything of the caller's is sent, so no password follows a
// bad handshake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/failure.h"
#include "net/socket.h"
#include "net/stream.h"

namespace autoreg::net {

// Whether this build has TLS at all.
bool TlsAvailable();

// Raises TlsUnavailable, saying why, when TLS cannot be used here: no TLS in this build, or a
// Windows that cannot keep the DLLs TLS loads to the system folder (Windows 7 without
// KB2533623). Asked before anything is sent.
void CheckTlsUsable();

// What a certificate's check against the trust store comes to, from the chain's trust errors
// (CERT_TRUST_STATUS's dwErrorStatus, the revocation of every certificate but the root checked)
// and the SSL policy's verdict (0, or the error it names). A revocation server that cannot be
// reached, or a certificate that names none, is not held against the server (soft-fail, as
// browsers do); a certificate found revoked always fails.
enum class ChainVerdict { Trusted, Revoked, Untrusted };
ChainVerdict JudgeChain(uint32_t chainErrors, uint32_t policyError);
// Whether the SSL policy's error says only that revocation could not be found out.
bool IsRevocationUnknown(uint32_t policyError);
// The values of the Windows constants JudgeChain reads, for the portable build.
inline constexpr uint32_t kTrustIsRevoked = 0x00000004;  // CERT_TRUST_IS_REVOKED
inline constexpr uint32_t kTrustRevocationStatusUnknown =
    0x00000040;                                                    // ..._REVOCATION_STATUS_UNKNOWN
inline constexpr uint32_t kTrustIsOfflineRevocation = 0x01000000;  // ..._IS_OFFLINE_REVOCATION
inline constexpr uint32_t kCryptRevoked = 0x80092010;              // CRYPT_E_REVOKED
inline constexpr uint32_t kCryptNoRevocationCheck = 0x80092012;    // CRYPT_E_NO_REVOCATION_CHECK
inline constexpr uint32_t kCryptRevocationOffline = 0x80092013;
inline constexpr uint32_t kCertRevocationFailure =
    0x800B010E;  // CERT_E_REVOCATION_FAILURE    // CRYPT_E_REVOCATION_OFFLINE

// "ab:CD:..." or "abcd..." (64 hex digits, colons between pairs optional, either case, blanks
// around it ignored) -> 64 lower-case hex digits; "" when the text is not a SHA-256 fingerprint.
std::string NormalizeFingerprint(const std::string& text);
// 32 raw bytes, or NormalizeFingerprint's form -> "AB:CD:..." as the user reads it; "" for
// anything else.
std::string DisplayFingerprint(const std::string& digestOrHex);

// One FTP session's TLS settings and the credentials its connections share: a data
// connection made with the control connection's context resumes its TLS session where the
// system allows it (servers such as vsftpd demand that).
class TlsContext {
 public:
  // host: the name the certificate must carry, as the user wrote it in the settings.
  // pinnedSha256: NormalizeFingerprint's form, or "" to check against the trust store and
  // the host name. Raises TlsUnavailable when this build or this Windows has no usable TLS, or
  // when pinnedSha256 is neither "" nor a fingerprint (a bad pin never means "no pin").
  TlsContext(std::string host, std::string pinnedSha256);
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  const std::string& Host() const { return host_; }
  const std::string& PinnedSha256() const { return pin_; }
  // The protocols the system will offer with these credentials ("TLS 1.2", "TLS 1.3"), as it
  // reports them; empty when it does not say.
  std::vector<std::string> Protocols() const;

  struct Impl;

 private:
  friend class TlsStream;
  std::string host_;
  std::string pin_;
  std::unique_ptr<Impl> impl_;
};

// One TLS connection over an already-connected socket. All I/O goes through the Socket, so
// its deadlines and CancelNetwork apply. The context and the socket must outlive it.
class TlsStream : public Stream {
 public:
  TlsStream(TlsContext& context, Socket& socket);
  ~TlsStream();
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  // The handshake and the certificate check, all of it by the deadline. Raises TlsHandshake,
  // TlsUntrusted, TlsRevoked, or the socket's failures.
  void Handshake(Deadline by);
  // At least one byte of plaintext, up to size; 0 at the server's close_notify or when the
  // connection ends.
  size_t Read(char* buffer, size_t size, Deadline by) override;
  void WriteAll(const char* data, size_t size, Deadline by) override;
  using Stream::WriteAll;
  // Sends close_notify, best effort: failures are swallowed, the socket stays open.
  void Shutdown(Deadline by);

  // The handshake resumed an earlier session of the same context (false when the system
  // does not say).
  bool Resumed() const;
  // Read has returned 0 because the server sent close_notify (not because the connection
  // just ended), which tells a complete transfer from a cut one.
  bool CloseNotifyReceived() const;
  // The SHA-256 of the server's certificate that passed the check, as "AB:CD:..."; "" before.
  std::string Fingerprint() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace autoreg::net

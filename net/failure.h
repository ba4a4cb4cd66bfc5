// The one failure type of the network layer: sockets, TLS and the FTP session. It says what
// kind of failure it was, the server's reply code where a reply was the cause, and the text a
// user may read (UTF-8). Callers decide by the kind what to tell and whether to try again.
#pragma once

#include <string>
#include <utility>

#include "common/errors.h"

namespace autoreg::net {

enum class NetFailureKind {
  Cancelled,    // the user ended the exchange (CancelNetwork)
  TimedOut,     // a wait ran out of time
  PeerGone,     // the peer refused the connection, or reset or aborted it
  SocketError,  // another socket call the system refused; a name that did not resolve
  Reply,        // the server answered outside the accepted set; Code() is its reply
  // The data connection of a transfer could not be made: PORT, EPRT, PASV or EPSV refused, 425,
  // no connection from the server in time, a 227 we cannot read, or our connection to the port
  // it named failed. Code() is the server's reply when it refused, else 0.
  DataConnection,
  // A TLS data connection the server refused because it did not resume the control
  // connection's TLS session (vsftpd's 522, proftpd's 425). Another mode does not help.
  TlsSessionNotResumed,
  // The server would not begin TLS (AUTH TLS not answered 234), or said something in clear
  // after agreeing to. Nothing was sent after it. Code() is its answer.
  TlsRefused,
  TlsUnavailable,  // this build or this Windows has no usable TLS, or the pin is not one
  TlsHandshake,    // the TLS handshake failed
  TlsUntrusted,    // the server's certificate did not pass the check
  TlsRevoked,      // the certificate's issuer has withdrawn it
  Protocol,        // the peer broke the protocol: an unreadable reply, a cut transfer...
  Local,           // our side: a text that cannot go on the wire, no connection to use
};

class ENetFailure : public Exception {
 public:
  ENetFailure(NetFailureKind kind, const std::string& text, int code = 0,
              std::string fingerprint = {})
      : Exception(text), kind_(kind), code_(code), fingerprint_(std::move(fingerprint)) {}

  NetFailureKind Kind() const { return kind_; }
  // The server's reply behind it, or 0.
  int Code() const { return code_; }
  // For a certificate that failed: its SHA-256 (DER) as "AB:CD:...", when known ("" otherwise).
  const std::string& Fingerprint() const { return fingerprint_; }
  // Any of the TLS handshake's own failures: the handshake, the certificate.
  bool IsTlsFailure() const {
    return kind_ == NetFailureKind::TlsHandshake || kind_ == NetFailureKind::TlsUntrusted ||
           kind_ == NetFailureKind::TlsRevoked;
  }

 private:
  NetFailureKind kind_;
  int code_;
  std::string fingerprint_;
};

// The user's cancel, as a type of its own too: the layers above let it through untouched and
// say it as such, never as a failure of the exchange.
class ECancelled : public ENetFailure {
 public:
  explicit ECancelled(const std::string& text) : ENetFailure(NetFailureKind::Cancelled, text) {}
};

}  // namespace autoreg::net

// The one failure type of the network layer: sockets, TLS and the FTP session. It says what
// kind of failure it was, the server's reply code where a reply was the cause, the text a
// user may read (UTF-8), and whether it may pass by itself: that is decided where it happens,
// by the code that knows what was asked and in which mode. Callers decide by the kind what
// to tell, and by Transient() whether to try again.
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
  // The data connection of a transfer could not be made: PASV or EPSV refused, 425, a 227 or
  // 229 we cannot read, or our connection to the port it named failed. Code() is the server's
  // reply when it refused, else 0.
  DataConnection,
  // Active mode: the server did not or could not connect back to us. Its connection never
  // came (a firewall or a router dropped it), or it said so: PORT or EPRT refused, a 421 or
  // 425 answering PORT, EPRT or the transfer command, a connection from another address than
  // the server's. The next attempt meets the same; passive mode may not. Code() is the
  // server's reply, or 0.
  ConnectBack,
  // Active mode: the only data connection came from another address than the server's and
  // was turned away, and the server said the transfer was done. Passive mode connects to the
  // server itself.
  ForeignDataConnection,
  // A TLS data connection the server refused because it did not resume the control
  // connection's TLS session (vsftpd's 522, proftpd's 425). Another mode does not help.
  TlsSessionNotResumed,
  // The server would not begin TLS (AUTH TLS not answered 234), or said something in clear
  // after agreeing to. Nothing was sent after it. Code() is its answer.
  TlsRefused,
  TlsUnavailable,  // this build or this Windows has no usable TLS, or the pin is not one
  TlsHandshake,    // the TLS handshake failed
  TlsUntrusted,    // the server's certificate did not pass the check
  // A certificate that passed every check but its name: a trusted authority issued it for
  // another name than the host in the settings.
  TlsWrongName,
  TlsRevoked,  // the certificate's issuer has withdrawn it
  Protocol,    // the peer broke the protocol: an unreadable reply, a cut transfer...
  Local,       // our side: a text that cannot go on the wire, no connection to use
};

class NetFailure : public Exception {
 public:
  NetFailure(NetFailureKind kind, const std::string& text, int code = 0,
             std::string fingerprint = {})
      : Exception(text),
        kind_(kind),
        code_(code),
        transient_(MayPassByItself(kind, code)),
        fingerprint_(std::move(fingerprint)) {}

  // What a failure of this kind and reply code usually is: a 421 (the server full or
  // closing), a 425 or 426, a data connection that could not be made in passive mode, a
  // connection refused, reset or closed under us, a wait that ran out may pass by itself.
  // Everything else will not: 530 and every other reply, a connect-back that never came, a
  // certificate or TLS refusal, a broken protocol, the user's cancel.
  static bool MayPassByItself(NetFailureKind kind, int code) {
    switch (kind) {
      case NetFailureKind::TimedOut:
      case NetFailureKind::PeerGone:
        return true;
      case NetFailureKind::Reply:
        return code == 421 || code == 425 || code == 426;
      case NetFailureKind::DataConnection:
        return code == 0 || code == 421 || code == 425 || code == 426;
      case NetFailureKind::Cancelled:
      case NetFailureKind::SocketError:
      case NetFailureKind::ConnectBack:
      case NetFailureKind::ForeignDataConnection:
      // A server that wants the TLS session resumed refuses every data connection alike
      // (proftpd with a 425): waiting changes nothing.
      case NetFailureKind::TlsSessionNotResumed:
      case NetFailureKind::TlsRefused:
      case NetFailureKind::TlsUnavailable:
      case NetFailureKind::TlsHandshake:
      case NetFailureKind::TlsUntrusted:
      case NetFailureKind::TlsWrongName:
      case NetFailureKind::TlsRevoked:
      case NetFailureKind::Protocol:
      case NetFailureKind::Local:
        break;
    }
    return false;
  }

  // The same failure, said where it happened to be one that will not pass by itself (a
  // reply that makes no sense will make none the next time either).
  NetFailure Final() const {
    NetFailure final = *this;
    final.transient_ = false;
    return final;
  }

  NetFailureKind Kind() const { return kind_; }
  // The server's reply behind it, or 0.
  int Code() const { return code_; }
  // May pass by itself: a scheduled run waits and tries again.
  bool Transient() const { return transient_; }
  // For a certificate that failed: its SHA-256 (DER) as "AB:CD:...", when known ("" otherwise).
  const std::string& Fingerprint() const { return fingerprint_; }

 private:
  NetFailureKind kind_;
  int code_;
  bool transient_;
  std::string fingerprint_;
};

// The user's cancel, as a type of its own too: the layers above let it through untouched and
// say it as such, never as a failure of the exchange.
class ExchangeCancelled : public NetFailure {
 public:
  explicit ExchangeCancelled(const std::string& text)
      : NetFailure(NetFailureKind::Cancelled, text) {}
};

}  // namespace autoreg::net

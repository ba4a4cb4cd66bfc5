// Builds without TLS (the native build): every use says so, and nothing is ever sent in clear
// in its place.
#include "net/texts.h"
#include "net/tls.h"

namespace autoreg::net {
namespace {

NetFailure NoTls() { return NetFailure(NetFailureKind::TlsUnavailable, net_texts::kNoTls); }

}  // namespace

struct TlsContext::Impl {};
struct TlsStream::Impl {};

bool TlsAvailable() { return false; }

void CheckTlsUsable() { throw NoTls(); }

TlsContext::TlsContext(std::string host, std::string pinnedSha256)
    : host_(std::move(host)), pin_(std::move(pinnedSha256)) {
  throw NoTls();
}

TlsContext::~TlsContext() = default;

std::vector<std::string> TlsContext::Protocols() const { return {}; }

TlsStream::TlsStream(TlsContext&, Socket&) { throw NoTls(); }

TlsStream::~TlsStream() = default;

void TlsStream::Handshake(Deadline) { throw NoTls(); }

size_t TlsStream::Read(char*, size_t, Deadline) { throw NoTls(); }

void TlsStream::WriteAll(const char*, size_t, Deadline) { throw NoTls(); }

void TlsStream::Shutdown(Deadline) {}

bool TlsStream::Resumed() const { return false; }

bool TlsStream::CloseNotifyReceived() const { return false; }

std::string TlsStream::Fingerprint() const { return {}; }

}  // namespace autoreg::net

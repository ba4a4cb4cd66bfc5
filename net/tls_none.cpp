// Builds without TLS (the native build): every use says so, and nothing is ever sent in clear
// in its place.
#include "net/texts.h"
#include "net/tls.h"

namespace autoreg::net {

struct TlsContext::Impl {};
struct TlsStream::Impl {};

bool TlsAvailable() { return false; }

void CheckTlsUsable() { throw Exception(net_texts::kNoTls); }

TlsContext::TlsContext(std::string host, std::string pinnedSha256)
    : host_(std::move(host)), pin_(std::move(pinnedSha256)) {
  throw Exception(net_texts::kNoTls);
}

TlsContext::~TlsContext() = default;

TlsStream::TlsStream(TlsContext&, Socket&) { throw Exception(net_texts::kNoTls); }

TlsStream::~TlsStream() = default;

void TlsStream::Handshake(int) { throw Exception(net_texts::kNoTls); }

size_t TlsStream::Read(char*, size_t, int) { throw Exception(net_texts::kNoTls); }

void TlsStream::WriteAll(const char*, size_t, int) { throw Exception(net_texts::kNoTls); }

void TlsStream::Shutdown(int) {}

bool TlsStream::Resumed() const { return false; }

bool TlsStream::CloseNotifyReceived() const { return false; }

std::string TlsStream::Fingerprint() const { return {}; }

}  // namespace autoreg::net

// TLS through Windows' own SChannel, reached through SSPI's function table. secur32.dll and
// crypt32.dll are not KnownDLLs, so they are loaded at run time from the system folder (the
// elevated tool never takes a DLL from beside itself); the certificate's SHA-256 comes from
// advapi32, which the exe imports anyway.
#include <windows.h>
// The headers below need these first; the chain's parameters with their time limit.
#define CERT_CHAIN_PARA_HAS_EXTRA_FIELDS
#include <wincrypt.h>
#define SECURITY_WIN32
// The newer credentials (SCH_CREDENTIALS, TLS_PARAMETERS) need the UNICODE_STRING of
// subauth.h before them.
#include <subauth.h>
#define SCHANNEL_USE_BLACKLISTS
#include <schannel.h>
#include <security.h>
#include <sspi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/scoped.h"
#include "common/wide.h"
#include "common/winutil.h"
#include "net/texts.h"
#include "net/tls.h"

namespace autoreg::net {
namespace {

// The most ciphertext held while SChannel asks for more. A record is at most about 18 KiB,
// and SChannel takes the handshake a record at a time; a server that sends more without
// completing anything is refused rather than followed.
constexpr size_t kMaxIncoming = 256 * 1024;
constexpr size_t kReadChunk = 32 * 1024;
// A TLS record starts with its type (20 to 24; 21 is an alert), the protocol's major version
// (3) and minor version, and its length in two bytes, which is never above 2^14 + 2048.
constexpr unsigned char kAlertRecord = 21;
constexpr size_t kRecordHeader = 5;
constexpr size_t kMaxRecordBody = 16384 + 2048;
// The longest the certificate check waits, in all, for revocation lists and answers.
constexpr DWORD kRevocationFetchMs = 15000;

// What we ask of every connection: privacy and integrity, and the certificate left to us.
constexpr ULONG kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                ISC_REQ_CONFIDENTIALITY | ISC_REQ_EXTENDED_ERROR |
                                ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                                ISC_REQ_MANUAL_CRED_VALIDATION;

// The libraries, loaded once and kept for the life of the process: the function pointers
// taken from them are used by every connection.
struct SystemTls {
  PSecurityFunctionTableW sspi = nullptr;
  decltype(&CertGetCertificateChain) getChain = nullptr;
  decltype(&CertVerifyCertificateChainPolicy) verifyPolicy = nullptr;
  decltype(&CertFreeCertificateChain) freeChain = nullptr;
  decltype(&CertFreeCertificateContext) freeCertificate = nullptr;
  std::string error;  // why TLS cannot be used, "" when it can
};

template <typename F>
F Lookup(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Our reason (when we have one), the system's text (when it has one), and the code, so that
// the user never reads a bare number.
std::string Explain(DWORD code, const char* own = nullptr) {
  std::string text = own ? own : "";
  const std::string system = SystemErrorText(code);
  if (!system.empty()) text += (text.empty() ? "" : "。") + system;
  if (text.empty()) text = net_texts::kTlsUnknownReason;
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
  return text + net_texts::TlsErrorCode(hex);
}

SystemTls LoadSystemTls() {
  SystemTls s;
  const auto secur32 = static_cast<HMODULE>(LoadSystemLibrary(L"secur32.dll"));
  if (!secur32) {
    s.error = Explain(GetLastError());
    return s;
  }
  const auto init = Lookup<INIT_SECURITY_INTERFACE_W>(secur32, "InitSecurityInterfaceW");
  s.sspi = init ? init() : nullptr;
  const auto crypt32 = static_cast<HMODULE>(LoadSystemLibrary(L"crypt32.dll"));
  if (!crypt32) {
    s.error = Explain(GetLastError());
    return s;
  }
  s.getChain = Lookup<decltype(s.getChain)>(crypt32, "CertGetCertificateChain");
  s.verifyPolicy = Lookup<decltype(s.verifyPolicy)>(crypt32, "CertVerifyCertificateChainPolicy");
  s.freeChain = Lookup<decltype(s.freeChain)>(crypt32, "CertFreeCertificateChain");
  s.freeCertificate = Lookup<decltype(s.freeCertificate)>(crypt32, "CertFreeCertificateContext");
  if (!s.sspi || !s.getChain || !s.verifyPolicy || !s.freeChain || !s.freeCertificate)
    s.error = Explain(ERROR_PROC_NOT_FOUND);
  return s;
}

const SystemTls& System() {
  static const SystemTls system = LoadSystemTls();
  return system;
}

const SecurityFunctionTableW& Sspi() { return *System().sspi; }

// Our own words for the failures a user can do something about; the system's text follows.
const char* OwnReason(DWORD code) {
  switch (static_cast<HRESULT>(code)) {
    case SEC_E_ILLEGAL_MESSAGE:
    case SEC_E_INVALID_TOKEN:
      return net_texts::kTlsNotTls;
    case SEC_E_ALGORITHM_MISMATCH:
    case SEC_E_UNSUPPORTED_FUNCTION:
      return net_texts::kTlsNoCommonProtocol;
    case CERT_E_UNTRUSTEDROOT:
      return net_texts::kCertUntrustedRoot;
    case CERT_E_CHAINING:
      return net_texts::kCertNoIssuer;
    case CERT_E_CN_NO_MATCH:
      return net_texts::kCertNameMismatch;
    case CERT_E_EXPIRED:
      return net_texts::kCertExpired;
    case CERT_E_WRONG_USAGE:
      return net_texts::kCertWrongUsage;
    case CRYPT_E_REVOKED:
      return net_texts::kCertRevoked;
    case TRUST_E_CERT_SIGNATURE:
      return net_texts::kCertBadSignature;
    default:
      return nullptr;
  }
}

NetFailure HandshakeFailure(SECURITY_STATUS status) {
  const auto code = static_cast<DWORD>(status);
  return NetFailure(NetFailureKind::TlsHandshake, std::string(net_texts::kTlsHandshakeFailed) +
                                                      "：" + Explain(code, OwnReason(code)));
}

NetFailure HandshakeFailure(const std::string& reason) {
  return NetFailure(NetFailureKind::TlsHandshake,
                    std::string(net_texts::kTlsHandshakeFailed) + "：" + reason);
}

// A failure of the TLS machinery itself (no TLS here, a digest it cannot make): nothing the
// server did.
NetFailure Unavailable(const std::string& text) {
  return NetFailure(NetFailureKind::TlsUnavailable, text);
}

// What a server means by the alert it answers the hello with (sent before any key exists, so
// we can read it): the same words whichever Windows passes it on, and whatever code it gives.
std::string AlertReason(int alert) {
  switch (alert) {
    case 40:  // handshake_failure: nothing offered was acceptable
    case 70:  // protocol_version
    case 71:  // insufficient_security
      return net_texts::kTlsNoCommonProtocol;
    case 112:  // unrecognized_name
      return net_texts::kTlsUnrecognizedName;
    case 116:  // certificate_required
      return net_texts::kTlsClientCertWanted;
    default:
      return net_texts::TlsServerAlert(alert);
  }
}

// The SHA-256 of data, 32 raw bytes.
std::string Sha256(const BYTE* data, DWORD size) {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
    throw Unavailable(std::string(net_texts::kTlsCannotHash) + "：" + Explain(GetLastError()));
  ScopeExit releaseProvider([&] { CryptReleaseContext(provider, 0); });
  HCRYPTHASH hash = 0;
  if (!CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash))
    throw Unavailable(std::string(net_texts::kTlsCannotHash) + "：" + Explain(GetLastError()));
  ScopeExit destroyHash([&] { CryptDestroyHash(hash); });
  BYTE digest[32];
  DWORD length = sizeof digest;
  if (!CryptHashData(hash, data, size, 0) ||
      !CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0) || length != sizeof digest)
    throw Unavailable(std::string(net_texts::kTlsCannotHash) + "：" + Explain(GetLastError()));
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

// The name a certificate is checked against: an IPv6 literal loses its brackets.
// What SSPI allocated for us, freed by SSPI.
class ContextBuffer {
 public:
  explicit ContextBuffer(void* p) : p_(p) {}
  ~ContextBuffer() {
    if (p_) Sspi().FreeContextBuffer(p_);
  }
  ContextBuffer(const ContextBuffer&) = delete;
  ContextBuffer& operator=(const ContextBuffer&) = delete;

 private:
  void* p_;
};

}  // namespace

struct TlsContext::Impl {
  CredHandle credentials{};
  ~Impl() { Sspi().FreeCredentialsHandle(&credentials); }
};

bool TlsAvailable() { return System().error.empty(); }

void CheckTlsUsable() {
  // Without a search kept to the system folder, the DLLs that secur32 and crypt32 load in
  // turn could come from beside the executable, in a folder its users may write to.
  if (!SafeDllSearchAvailable()) throw Unavailable(net_texts::kTlsNeedsKB2533623);
  if (!TlsAvailable())
    throw Unavailable(std::string(net_texts::kTlsUnavailable) + "：" + System().error);
}

static_assert(kTrustIsRevoked == CERT_TRUST_IS_REVOKED);
static_assert(kTrustRevocationStatusUnknown == CERT_TRUST_REVOCATION_STATUS_UNKNOWN);
static_assert(kTrustIsOfflineRevocation == CERT_TRUST_IS_OFFLINE_REVOCATION);
static_assert(kCryptRevoked == static_cast<uint32_t>(CRYPT_E_REVOKED));
static_assert(kCryptNoRevocationCheck == static_cast<uint32_t>(CRYPT_E_NO_REVOCATION_CHECK));
static_assert(kCryptRevocationOffline == static_cast<uint32_t>(CRYPT_E_REVOCATION_OFFLINE));
static_assert(kCertRevocationFailure == static_cast<uint32_t>(CERT_E_REVOCATION_FAILURE));

TlsContext::TlsContext(std::string host, std::string pinnedSha256)
    : host_(BareHost(host)), pin_(NormalizeFingerprint(pinnedSha256)) {
  // A pin that is not a fingerprint must never quietly become "no pin".
  if (pin_.empty() && !pinnedSha256.empty()) throw Unavailable(net_texts::kTlsBadPin);
  CheckTlsUsable();
  const SystemTls& system = System();
  constexpr DWORD kFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
  CredHandle handle{};
  TimeStamp expiry{};
  const auto acquire = [&](void* credentials) {
    return system.sspi->AcquireCredentialsHandleW(nullptr, const_cast<SEC_WCHAR*>(UNISP_NAME_W),
                                                  SECPKG_CRED_OUTBOUND, nullptr, credentials,
                                                  nullptr, nullptr, &handle, &expiry);
  };
  // TLS 1.2 and 1.3, asked for by name: the system's defaults are TLS 1.0 at best on a
  // Windows 7, which has 1.1 and 1.2 but leaves them off unless a program asks. In the order
  // the systems understand them: the newer credentials (Windows 10 1809 and later, where
  // TLS 1.3 lives) with everything older switched off; the older credentials with TLS 1.2
  // (and 1.3, for systems that take it there); TLS 1.2 alone; and only on a system that has
  // none of these, its own defaults, since nothing better is there to ask for. Credentials
  // that still offer something older than TLS 1.2 (a system that took the newer form but not
  // its switches, as Wine does) are given back and the next form is tried.
  constexpr DWORD kOlderThanTls12 =
      SP_PROT_SSL2_CLIENT | SP_PROT_SSL3_CLIENT | SP_PROT_TLS1_0_CLIENT | SP_PROT_TLS1_1_CLIENT;
  const auto offersOnlyNewer = [&] {
    SecPkgCred_SupportedProtocols supported{};
    if (system.sspi->QueryCredentialsAttributesW(&handle, SECPKG_ATTR_SUPPORTED_PROTOCOLS,
                                                 &supported) != SEC_E_OK)
      return true;  // the system does not say: taken as asked for
    return (supported.grbitProtocol & kOlderThanTls12) == 0;
  };
  TLS_PARAMETERS oldProtocolsOff{};
  oldProtocolsOff.grbitDisabledProtocols = kOlderThanTls12;
  SCH_CREDENTIALS modern{};
  modern.dwVersion = SCH_CREDENTIALS_VERSION;
  modern.dwFlags = kFlags;
  modern.cTlsParameters = 1;
  modern.pTlsParameters = &oldProtocolsOff;
  SECURITY_STATUS status = acquire(&modern);
  for (const DWORD protocols : {DWORD{SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT},
                                DWORD{SP_PROT_TLS1_2_CLIENT}, DWORD{0}}) {
    if (status == SEC_E_OK) {
      if (offersOnlyNewer()) break;
      system.sspi->FreeCredentialsHandle(&handle);
      handle = CredHandle{};
    }
    SCHANNEL_CRED legacy{};
    legacy.dwVersion = SCHANNEL_CRED_VERSION;
    legacy.grbitEnabledProtocols = protocols;
    legacy.dwFlags = kFlags;
    status = acquire(&legacy);
  }
  if (status != SEC_E_OK)
    throw Unavailable(std::string(net_texts::kTlsUnavailable) + "：" +
                      Explain(static_cast<DWORD>(status)));
  impl_ = std::make_unique<Impl>();
  impl_->credentials = handle;
}

std::vector<std::string> TlsContext::Protocols() const {
  SecPkgCred_SupportedProtocols supported{};
  if (Sspi().QueryCredentialsAttributesW(&impl_->credentials, SECPKG_ATTR_SUPPORTED_PROTOCOLS,
                                         &supported) != SEC_E_OK)
    return {};
  std::vector<std::string> names;
  for (const auto& [bit, name] : {std::pair<DWORD, const char*>{SP_PROT_SSL2_CLIENT, "SSL 2.0"},
                                  {SP_PROT_SSL3_CLIENT, "SSL 3.0"},
                                  {SP_PROT_TLS1_0_CLIENT, "TLS 1.0"},
                                  {SP_PROT_TLS1_1_CLIENT, "TLS 1.1"},
                                  {SP_PROT_TLS1_2_CLIENT, "TLS 1.2"},
                                  {SP_PROT_TLS1_3_CLIENT, "TLS 1.3"}})
    if (supported.grbitProtocol & bit) names.push_back(name);
  return names;
}

TlsContext::~TlsContext() = default;

struct TlsStream::Impl {
  Impl(TlsContext& c, Socket& s) : context(c), socket(s), target(Widen(c.Host())) {}
  ~Impl() {
    if (haveContext) Sspi().DeleteSecurityContext(&handle);
  }

  void Negotiate(Deadline deadline);
  void ReadMore(Deadline deadline, bool inHandshake);
  void CheckFirstRecord();
  NetFailure Failure(SECURITY_STATUS status) const;
  void CheckCertificate();
  std::string CertificateDigest();
  bool DecryptOne(Deadline deadline);
  void Send(const void* data, size_t size, Deadline by) {
    socket.WriteAll(static_cast<const char*>(data), size, by);
  }

  TlsContext& context;
  Socket& socket;
  std::wstring target;
  CtxtHandle handle{};
  bool haveContext = false;
  bool established = false;
  bool shutDown = false;
  bool ended = false;
  bool closeNotify = false;
  bool resumed = false;
  bool sawServerBytes = false;
  std::string firstRecord;    // the header and first bytes the server sent, for its alert
  std::string checkedDigest;  // the certificate that passed
  SecPkgContext_StreamSizes sizes{};
  std::vector<char> in;  // ciphertext received and not yet used
  size_t inUsed = 0;
  std::string plain;  // decrypted and not yet returned
  size_t plainPos = 0;
  std::vector<char> out;
};

// Takes more ciphertext from the socket, within the bound.
void TlsStream::Impl::ReadMore(Deadline deadline, bool inHandshake) {
  if (inUsed == in.size()) {
    if (in.size() >= kMaxIncoming)
      throw NetFailure(NetFailureKind::Protocol, net_texts::kTlsRecordTooLarge);
    in.resize(std::min(kMaxIncoming, in.size() + kReadChunk));
  }
  // The handshake's wait is told as the handshake's; the socket would say it was a read's.
  if (deadline.Passed())
    throw NetFailure(NetFailureKind::TimedOut,
                     inHandshake ? net_texts::kTlsHandshakeTimedOut : net_texts::kReceiveTimedOut);
  size_t n = 0;
  try {
    n = socket.Read(in.data() + inUsed, in.size() - inUsed, deadline);
  } catch (const NetFailure& e) {
    if (inHandshake && e.Kind() == NetFailureKind::TimedOut)
      throw NetFailure(NetFailureKind::TimedOut, net_texts::kTlsHandshakeTimedOut);
    throw;
  }
  if (n == 0) {
    ended = true;
    if (inHandshake) throw HandshakeFailure(net_texts::kTlsPeerClosedInHandshake);
    return;
  }
  if (inHandshake && firstRecord.size() < kRecordHeader + 2)
    firstRecord.append(in.data() + inUsed, std::min(n, kRecordHeader + 2 - firstRecord.size()));
  inUsed += n;
  if (inHandshake && !sawServerBytes) CheckFirstRecord();
}

// A server that answers the hello with anything but a TLS record (a plain FTP server's
// greeting or error line) is told apart at once, instead of waiting for the rest of a
// "record" whose length is made of text.
void TlsStream::Impl::CheckFirstRecord() {
  const auto* b = reinterpret_cast<const unsigned char*>(in.data());
  if (inUsed >= 1 && (b[0] < 20 || b[0] > 24)) throw HandshakeFailure(net_texts::kTlsNotTls);
  if (inUsed >= 2 && b[1] != 3) throw HandshakeFailure(net_texts::kTlsNotTls);
  if (inUsed < kRecordHeader) return;
  if ((static_cast<size_t>(b[3]) << 8 | b[4]) > kMaxRecordBody)
    throw HandshakeFailure(net_texts::kTlsRecordTooLarge);
  sawServerBytes = true;
}

// The handshake failed: in the server's words when it answered with an alert, otherwise in
// the system's.
NetFailure TlsStream::Impl::Failure(SECURITY_STATUS status) const {
  const auto* b = reinterpret_cast<const unsigned char*>(firstRecord.data());
  if (firstRecord.size() == kRecordHeader + 2 && b[0] == kAlertRecord && b[3] == 0 && b[4] == 2)
    return HandshakeFailure(AlertReason(b[6]));
  return HandshakeFailure(status);
}

void TlsStream::Impl::Negotiate(Deadline deadline) {
  const SecurityFunctionTableW& sspi = Sspi();
  // The first call has nothing to read yet; a later negotiation starts with what is left over.
  bool needRead = false;
  int incompleteCredentials = 0;
  for (;;) {
    if (needRead) ReadMore(deadline, true);
    needRead = true;
    SecBuffer inBuffers[2] = {{static_cast<ULONG>(inUsed), SECBUFFER_TOKEN, in.data()},
                              {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc inDesc{SECBUFFER_VERSION, 2, inBuffers};
    SecBuffer outBuffers[1] = {{0, SECBUFFER_TOKEN, nullptr}};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, outBuffers};
    ULONG attributes = 0;
    TimeStamp expiry{};
    const bool first = !haveContext;
    const SECURITY_STATUS status = sspi.InitializeSecurityContextW(
        &context.impl_->credentials, first ? nullptr : &handle,
        const_cast<SEC_WCHAR*>(target.c_str()), kContextFlags, 0, 0, first ? nullptr : &inDesc, 0,
        first ? &handle : nullptr, &outDesc, &attributes, &expiry);
    if (first && (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED)) haveContext = true;
    const ContextBuffer outOwner(outBuffers[0].pvBuffer);
    // Whatever SChannel has to say goes out, an alert on failure included.
    if (outBuffers[0].pvBuffer && outBuffers[0].cbBuffer > 0) {
      if (FAILED(status)) {
        try {
          Send(outBuffers[0].pvBuffer, outBuffers[0].cbBuffer,
               deadline.Passed() ? Deadline::AfterMs(1) : deadline);
        } catch (const Exception&) {
        }
      } else {
        if (deadline.Passed())
          throw NetFailure(NetFailureKind::TimedOut, net_texts::kTlsHandshakeTimedOut);
        Send(outBuffers[0].pvBuffer, outBuffers[0].cbBuffer, deadline);
      }
    }
    if (status == SEC_E_INCOMPLETE_MESSAGE) continue;
    if (status == SEC_I_INCOMPLETE_CREDENTIALS) {
      // The server asks for a client certificate; we have none to give and go on without.
      if (++incompleteCredentials > 1) throw HandshakeFailure(net_texts::kTlsClientCertWanted);
      needRead = false;
      continue;
    }
    if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) throw Failure(status);
    // What SChannel did not take is the start of the next message.
    if (!first && inBuffers[1].BufferType == SECBUFFER_EXTRA && inBuffers[1].cbBuffer > 0) {
      const size_t extra = inBuffers[1].cbBuffer;
      std::memmove(in.data(), in.data() + inUsed - extra, extra);
      inUsed = extra;
      if (status == SEC_I_CONTINUE_NEEDED) needRead = false;
    } else if (!first) {
      inUsed = 0;
    }
    if (status == SEC_E_OK) return;
  }
}

std::string TlsStream::Impl::CertificateDigest() {
  PCCERT_CONTEXT certificate = nullptr;
  const SECURITY_STATUS status =
      Sspi().QueryContextAttributesW(&handle, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate);
  if (status != SEC_E_OK || !certificate)
    throw NetFailure(NetFailureKind::TlsUntrusted, net_texts::kTlsNoCertificate);
  ScopeExit free([&] { System().freeCertificate(certificate); });
  return Sha256(certificate->pbCertEncoded, certificate->cbCertEncoded);
}

void TlsStream::Impl::CheckCertificate() {
  const SystemTls& system = System();
  PCCERT_CONTEXT certificate = nullptr;
  const SECURITY_STATUS status =
      Sspi().QueryContextAttributesW(&handle, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate);
  if (status != SEC_E_OK || !certificate)
    throw NetFailure(NetFailureKind::TlsUntrusted, net_texts::kTlsNoCertificate);
  ScopeExit free([&] { system.freeCertificate(certificate); });
  const std::string digest = Sha256(certificate->pbCertEncoded, certificate->cbCertEncoded);
  const std::string shown = DisplayFingerprint(digest);
  const auto untrusted = [&](const std::string& reason) {
    return NetFailure(NetFailureKind::TlsUntrusted,
                      reason + net_texts::TlsFingerprintIs(shown) + "。", 0, shown);
  };

  if (!context.PinnedSha256().empty()) {
    // The pin alone decides: the provider has vouched for exactly this certificate.
    if (NormalizeFingerprint(shown) != context.PinnedSha256())
      throw untrusted(net_texts::kTlsPinMismatch);
    checkedDigest = digest;
    return;
  }

  LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  CERT_CHAIN_PARA chainPara{};
  chainPara.cbSize = sizeof chainPara;
  chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
  chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
  chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  // Revocation of every certificate but the root (a root is trusted by being in the store),
  // the fetches for it bounded together.
  chainPara.dwUrlRetrievalTimeout = kRevocationFetchMs;
  const auto buildChain = [&](DWORD flags) {
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!system.getChain(nullptr, certificate, nullptr, certificate->hCertStore, &chainPara, flags,
                         nullptr, &chain) ||
        !chain)
      throw untrusted(std::string(net_texts::kTlsUntrusted) + "：" + Explain(GetLastError()) +
                      "。");
    return chain;
  };
  std::wstring name = Widen(context.Host());
  // The SSL policy's error for a chain: 0 when it passes.
  const auto policyError = [&](PCCERT_CHAIN_CONTEXT chain) {
    HTTPSPolicyCallbackData ssl{};
    ssl.cbStruct = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.fdwChecks = 0;
    ssl.pwszServerName = name.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS verdict{};
    verdict.cbSize = sizeof verdict;
    if (!system.verifyPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &verdict))
      throw untrusted(std::string(net_texts::kTlsUntrusted) + "：" + Explain(GetLastError()) +
                      "。");
    return static_cast<uint32_t>(verdict.dwError);
  };

  PCCERT_CHAIN_CONTEXT chain = buildChain(CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT |
                                          CERT_CHAIN_REVOCATION_ACCUMULATIVE_TIMEOUT);
  ScopeExit freeChain([&] { system.freeChain(chain); });
  const uint32_t chainErrors = chain->TrustStatus.dwErrorStatus;
  uint32_t error = policyError(chain);
  // Some policies stop at a revocation they could not find out, whatever they were told to
  // ignore: then a chain built without revocation has the other checks (trust, name,
  // validity, usage) made all the same.
  if (IsRevocationUnknown(error)) {
    PCCERT_CHAIN_CONTEXT plain = buildChain(0);
    ScopeExit freePlain([&] { system.freeChain(plain); });
    error = policyError(plain);
  }
  switch (JudgeChain(chainErrors, error)) {
    case ChainVerdict::Trusted:
      break;
    case ChainVerdict::Revoked:
      throw NetFailure(
          NetFailureKind::TlsRevoked,
          std::string(net_texts::kTlsRevoked) + "。" + net_texts::TlsFingerprintIs(shown) + "。", 0,
          shown);
    case ChainVerdict::Untrusted:
      // Trusted but for its name: the settings' host or the certificate is wrong, and the
      // caller says so rather than offer the fingerprint to pin.
      if (static_cast<HRESULT>(error) == CERT_E_CN_NO_MATCH)
        throw NetFailure(NetFailureKind::TlsWrongName,
                         std::string(net_texts::kTlsUntrusted) + "：" +
                             Explain(error, OwnReason(error)) + "。" +
                             net_texts::TlsFingerprintIs(shown) + "。",
                         0, shown);
      throw untrusted(std::string(net_texts::kTlsUntrusted) + "：" +
                      Explain(error, OwnReason(error)) + "。");
  }
  checkedDigest = digest;
}

// Decrypts the record at the front of the input. False when it is not complete yet.
bool TlsStream::Impl::DecryptOne(Deadline deadline) {
  SecBuffer buffers[4] = {{static_cast<ULONG>(inUsed), SECBUFFER_DATA, in.data()},
                          {0, SECBUFFER_EMPTY, nullptr},
                          {0, SECBUFFER_EMPTY, nullptr},
                          {0, SECBUFFER_EMPTY, nullptr}};
  SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
  const bool alertRecord = static_cast<unsigned char>(in[0]) == kAlertRecord;
  const SECURITY_STATUS status = Sspi().DecryptMessage(&handle, &desc, 0, nullptr);
  if (status == SEC_E_INCOMPLETE_MESSAGE) return false;
  if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE && status != SEC_I_CONTEXT_EXPIRED)
    throw NetFailure(NetFailureKind::Protocol, std::string(net_texts::kTlsDecryptFailed) + "：" +
                                                   Explain(static_cast<DWORD>(status)));
  size_t extra = 0;
  plain.clear();
  plainPos = 0;
  for (const SecBuffer& b : buffers) {
    if (b.BufferType == SECBUFFER_DATA && b.cbBuffer > 0 && b.pvBuffer)
      plain.assign(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
    if (b.BufferType == SECBUFFER_EXTRA) extra = b.cbBuffer;
  }
  // Decryption happens in place, so the plaintext is copied out before the rest moves up.
  if (extra > 0 && extra <= inUsed) {
    std::memmove(in.data(), in.data() + inUsed - extra, extra);
    inUsed = extra;
  } else {
    inUsed = 0;
  }
  // SChannel says close_notify with SEC_I_CONTEXT_EXPIRED. Wine's SSPI instead returns an
  // alert record that decrypts to nothing without an error; such a record is a warning alert,
  // and the one warning a server sends unasked is close_notify. (Under TLS 1.3 the record
  // type is hidden, but there the status says it.)
  if (status == SEC_I_CONTEXT_EXPIRED || (status == SEC_E_OK && alertRecord && plain.empty())) {
    closeNotify = true;
    ended = true;
  } else if (status == SEC_I_RENEGOTIATE) {
    // The server has more to say to the handshake: a TLS 1.3 session ticket or key update, or
    // a renegotiation. SChannel takes it through the handshake call, starting with what is
    // left over.
    Negotiate(deadline);
    // Should that have brought another certificate, it passes the same check as the first.
    if (CertificateDigest() != checkedDigest) CheckCertificate();
  }
  return true;
}

namespace {

NetFailure NotConnected() { return NetFailure(NetFailureKind::Local, net_texts::kTlsNotConnected); }

}  // namespace

TlsStream::TlsStream(TlsContext& context, Socket& socket)
    : impl_(std::make_unique<Impl>(context, socket)) {}

TlsStream::~TlsStream() = default;

void TlsStream::Handshake(Deadline deadline) {
  Impl& s = *impl_;
  if (s.established || s.haveContext) throw NotConnected();
  s.Negotiate(deadline);
  s.CheckCertificate();
  const SECURITY_STATUS status =
      Sspi().QueryContextAttributesW(&s.handle, SECPKG_ATTR_STREAM_SIZES, &s.sizes);
  if (status != SEC_E_OK) throw HandshakeFailure(status);
  SecPkgContext_SessionInfo session{};
  if (Sspi().QueryContextAttributesW(&s.handle, SECPKG_ATTR_SESSION_INFO, &session) == SEC_E_OK)
    s.resumed = (session.dwFlags & SSL_SESSION_RECONNECT) != 0;
  s.established = true;
}

size_t TlsStream::Read(char* buffer, size_t size, Deadline deadline) {
  Impl& s = *impl_;
  if (!s.established) throw NotConnected();
  if (size == 0) return 0;
  for (;;) {
    if (s.plainPos < s.plain.size()) {
      const size_t n = std::min(size, s.plain.size() - s.plainPos);
      std::memcpy(buffer, s.plain.data() + s.plainPos, n);
      s.plainPos += n;
      return n;
    }
    if (s.closeNotify) return 0;
    if (s.inUsed > 0 && s.DecryptOne(deadline)) continue;
    if (s.ended) return 0;
    s.ReadMore(deadline, false);
  }
}

void TlsStream::WriteAll(const char* data, size_t size, Deadline by) {
  Impl& s = *impl_;
  if (!s.established || s.shutDown) throw NotConnected();
  const size_t header = s.sizes.cbHeader;
  const size_t most = s.sizes.cbMaximumMessage;
  const size_t trailer = s.sizes.cbTrailer;
  s.out.resize(header + most + trailer);
  while (size > 0) {
    const size_t chunk = std::min(size, most);
    std::memcpy(s.out.data() + header, data, chunk);
    SecBuffer buffers[4] = {
        {static_cast<ULONG>(header), SECBUFFER_STREAM_HEADER, s.out.data()},
        {static_cast<ULONG>(chunk), SECBUFFER_DATA, s.out.data() + header},
        {static_cast<ULONG>(trailer), SECBUFFER_STREAM_TRAILER, s.out.data() + header + chunk},
        {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = Sspi().EncryptMessage(&s.handle, 0, &desc, 0);
    if (status != SEC_E_OK)
      throw NetFailure(NetFailureKind::Local, std::string(net_texts::kTlsEncryptFailed) + "：" +
                                                  Explain(static_cast<DWORD>(status)));
    // The trailer may be shorter than the most it can be; what goes out is what was written.
    s.Send(s.out.data(), buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer, by);
    data += chunk;
    size -= chunk;
  }
}

void TlsStream::Shutdown(Deadline by) {
  Impl& s = *impl_;
  if (!s.established || s.shutDown) return;
  s.shutDown = true;
  const SecurityFunctionTableW& sspi = Sspi();
  DWORD type = SCHANNEL_SHUTDOWN;
  SecBuffer token{sizeof type, SECBUFFER_TOKEN, &type};
  SecBufferDesc tokenDesc{SECBUFFER_VERSION, 1, &token};
  if (sspi.ApplyControlToken(&s.handle, &tokenDesc) != SEC_E_OK) return;
  SecBuffer outBuffers[1] = {{0, SECBUFFER_TOKEN, nullptr}};
  SecBufferDesc outDesc{SECBUFFER_VERSION, 1, outBuffers};
  ULONG attributes = 0;
  TimeStamp expiry{};
  const SECURITY_STATUS status = sspi.InitializeSecurityContextW(
      &s.context.impl_->credentials, &s.handle, const_cast<SEC_WCHAR*>(s.target.c_str()),
      kContextFlags, 0, 0, nullptr, 0, nullptr, &outDesc, &attributes, &expiry);
  const ContextBuffer outOwner(outBuffers[0].pvBuffer);
  if (FAILED(status) || !outBuffers[0].pvBuffer || outBuffers[0].cbBuffer == 0) return;
  try {
    s.Send(outBuffers[0].pvBuffer, outBuffers[0].cbBuffer, by);
  } catch (const Exception&) {
    // The connection is going anyway; a peer that no longer listens changes nothing.
  }
}

bool TlsStream::Resumed() const { return impl_->resumed; }

bool TlsStream::CloseNotifyReceived() const { return impl_->closeNotify; }

std::string TlsStream::Fingerprint() const { return DisplayFingerprint(impl_->checkedDigest); }

}  // namespace autoreg::net

// The downloader's options as autoreg.ini gives them: the server, the login, how data
// connections are made, and FTP over TLS with an optional certificate pin. Read once, at
// start, where the file is read (app/update/tool_options.cpp), into this one shape, which goes
// as it is to every exchange; the parsers of the values and the texts of a bad one are the
// downloader's (ftp/texts.h).
#pragma once

#include <string>
#include <string_view>

#include "net/ftp_client.h"

namespace autoreg {

// How data connections are made. Active is the exchange as it has always been; passive goes
// through firewalls and NAT that block the server's connection back; auto starts active and,
// when the probe's data connection cannot be made, logs in again on a new control connection
// and goes on in passive mode there.
enum class FtpMode { Active, Passive, Auto };

// The [ftp] mode setting: "active", "passive" or "auto" in any case; empty (absent) is
// active. Anything else raises, naming the value.
FtpMode ParseFtpMode(std::string_view text);

// The [ftp] tls setting: "off" (also when empty) or "explicit", in any case. Anything else
// raises, naming the value.
bool ParseFtpTls(std::string_view text);

// The [ftp] fingerprint setting: "" when empty, else the SHA-256 fingerprint it holds in
// NormalizeFingerprint's form. Raises for anything that is not one, and for a fingerprint
// without TLS, which would protect nothing while seeming to.
std::string ParseFtpFingerprint(std::string_view text, bool tls);

// The server and the login as the session takes them (host, port 21, user, password, tls,
// fingerprint), and the mode the downloader makes its sessions in.
struct FtpOptions : net::FtpServer {
  FtpMode mode = FtpMode::Active;
  // The mode as the settings file wrote it ("active" when absent): the run's record shows
  // what the user typed, so the hotline sees a typo-free value was read.
  std::string modeWritten = "active";
};

}  // namespace autoreg

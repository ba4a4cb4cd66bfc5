// Our FTP client component: one control connection, login, and active-mode transfers
// (the client listens and announces the port with PORT; passive mode is never used).
// Texts are UTF-8 here; user name, password and file names go on the wire in the system's
// ANSI code page, and the server's reply texts come back from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/ftp_reply.h"
#include "net/socket.h"

namespace autoreg::net {

// Where retrieved bytes go, in order, as they arrive.
class DataSink {
 public:
  virtual ~DataSink() = default;
  virtual void Write(const char* data, size_t size) = 0;
};

class TFtpClient {
 public:
  TFtpClient();
  ~TFtpClient();
  TFtpClient(const TFtpClient&) = delete;
  TFtpClient& operator=(const TFtpClient&) = delete;

  std::string Host;
  uint16_t Port = 21;
  std::string Username;
  std::string Password;

  // Time limits in milliseconds. A user on a slow line waits a minute for a reply or for the
  // server's data connection (as curl does), and half a minute for the connection itself.
  int ConnectTimeout = 30000;
  int ReplyTimeout = 60000;   // each reply, and each command sent
  int AcceptTimeout = 60000;  // the server's data connection, once it has said it will open it
  int ReadTimeout = 60000;    // each read on a data connection

  // Opens the control connection and logs in: greeting 220, USER (230, or 331 and PASS 230),
  // TYPE I 200, SYST 200/215/500. On any failure the connection is closed again.
  void Connect();
  bool Connected() const { return control_.Valid(); }
  // Closes the control connection without sending QUIT.
  void Disconnect();

  // NLST of the name (blanks trimmed at both ends) into lines.
  void List(const std::string& name, std::vector<std::string>& lines);
  // RETR of the name, every byte into sink.
  void Get(const std::string& name, DataSink& sink);

 private:
  class ControlStream;

  void Send(const std::string& line);
  FtpReply ReadReply();
  FtpReply Command(const std::string& line, std::initializer_list<int> accepted);
  void Transfer(const std::string& command, DataSink& sink);
  Socket AwaitDataConnection(Socket& listener, bool* preliminarySeen,
                             std::unique_ptr<FtpReply>* early);
  void ReceiveAll(Socket& data, DataSink& sink);

  Socket control_;
  std::unique_ptr<ControlStream> stream_;
  std::unique_ptr<ReplyReader> reader_;
};

// The failure a reply outside the accepted set becomes: its text in UTF-8.
Exception ReplyFailure(const FtpReply& reply);

// The six numbers of a PORT command for an endpoint: "127,0,0,1,4,1".
std::string PortArgument(const Endpoint& ep);

}  // namespace autoreg::net

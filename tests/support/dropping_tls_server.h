// A TLS server on 127.0.0.1 that keeps its connections alive and drops one request: it
// reads the request and closes the connection without a word. Every other request gets a
// 200 reply with a fixed body. It counts what it saw, so a test can tell whether a client
// sent a request again after the drop.
#pragma once

#include <openssl/ssl.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostel::signin::testing {

class DroppingTlsServer {
 public:
  // drop_request: the number, counted from 1 over all connections, of the request dropped.
  DroppingTlsServer(int drop_request, std::string reply_body);
  ~DroppingTlsServer();
  DroppingTlsServer(const DroppingTlsServer&) = delete;
  DroppingTlsServer& operator=(const DroppingTlsServer&) = delete;

  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> request_paths();  // the dropped one included
  int connections();

 private:
  void serve();
  void serve_connection(int fd);

  const int drop_request_;
  const std::string reply_body_;
  SSL_CTX* context_ = nullptr;
  int listen_fd_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  bool stopping_ = false;
  int client_fd_ = -1;
  int connections_ = 0;
  std::vector<std::string> paths_;
  std::thread thread_;
};

}  // namespace ostel::signin::testing

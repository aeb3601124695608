// A real HTTPS server on 127.0.0.1 for the sign-in client's tests, with the test
// certificate: answers each path as planned and records what it received.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostel::signin::testing {

struct Received {
  std::string path;
  std::string body;
  std::multimap<std::string, std::string> headers;  // without the server's own entries
};

struct Plan {
  int status = 200;
  std::string body;
  enum class Stall { none, head, body } stall = Stall::none;
  // When not 0: the body is `body` padded with blanks to this many bytes, written in parts
  // for as long as the client reads.
  size_t padded_size = 0;
};

class HttpsTestServer {
 public:
  HttpsTestServer();
  ~HttpsTestServer();

  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  void plan(const std::string& path, Plan plan);
  std::vector<Received> received();
  // Body bytes handed to the connection for padded bodies.
  size_t body_bytes_sent() const { return body_bytes_sent_; }

 private:
  void wait_stalled();

  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::map<std::string, Plan> plans_;
  std::vector<Received> received_;
  std::atomic<size_t> body_bytes_sent_{0};
};

}  // namespace ostel::signin::testing

/*
 * Answers HTTPS requests on a loopback port from one background thread, one connection at a time,
 * and ends the connection in place of a reply when the request count reaches the chosen number.
 * The constructor binds the socket and starts the thread, which accepts and hands each connection
 * to serve_connection(). mutex_ guards the recorded paths, the connection count, the stop flag and
 * the current client descriptor, which the test's threads use too. The destructor shuts the
 * sockets down to unblock the thread before it joins.
 */
#include "tests/support/dropping_tls_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#ifndef TEST_FIXTURES
#error "TEST_FIXTURES must name tests/fixtures"
#endif

namespace ostel::signin::testing {

namespace {

// One HTTP/1.1 request from the connection: its path, or empty when the connection ended.
std::string read_request(SSL* ssl, std::string& buffer) {
  char chunk[4096];
  auto fill = [&] {
    const int n = SSL_read(ssl, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
    return true;
  };
  size_t head_end;
  while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (!fill()) return {};
  }
  const std::string head = buffer.substr(0, head_end);
  size_t body_length = 0;
  for (const char* name : {"\r\nContent-Length: ", "\r\ncontent-length: "}) {
    const size_t at = head.find(name);
    // 18 is the length of either name with its leading line break, colon and blank, so strtoul
    // starts at the digits. Without the header the body counts as empty.
    if (at != std::string::npos) body_length = std::strtoul(head.c_str() + at + 18, nullptr, 10);
  }
  while (buffer.size() < head_end + 4 + body_length) {
    if (!fill()) return {};
  }
  // Bytes past this request stay in the buffer, which the caller keeps for the whole connection,
  // for the next call to start with.
  buffer.erase(0, head_end + 4 + body_length);
  const size_t path_start = head.find(' ') + 1;
  return head.substr(path_start, head.find(' ', path_start) - path_start);
}

}  // namespace

DroppingTlsServer::DroppingTlsServer(int drop_request, std::string reply_body)
    : drop_request_(drop_request), reply_body_(std::move(reply_body)) {
  context_ = SSL_CTX_new(TLS_server_method());
  if (context_ == nullptr ||
      SSL_CTX_use_certificate_chain_file(context_, TEST_FIXTURES "/test-cert.pem") != 1 ||
      SSL_CTX_use_PrivateKey_file(context_, TEST_FIXTURES "/test-key.pem", SSL_FILETYPE_PEM) != 1) {
    throw std::runtime_error("dropping server: bad certificate or key");
  }
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The address's port is still 0, so the system picks a free one and getsockname() tells which.
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listen_fd_, 8) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("dropping server: cannot listen");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

DroppingTlsServer::~DroppingTlsServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Wakes the server thread from accept() or from a read.
    if (client_fd_ >= 0) shutdown(client_fd_, SHUT_RDWR);
  }
  shutdown(listen_fd_, SHUT_RDWR);
  thread_.join();
  close(listen_fd_);
  SSL_CTX_free(context_);
}

std::vector<std::string> DroppingTlsServer::request_paths() {
  std::lock_guard<std::mutex> lock(mutex_);
  return paths_;
}

int DroppingTlsServer::connections() {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

void DroppingTlsServer::serve() {
  for (;;) {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Checked under the lock that the destructor sets stopping_ under: either this sees the
      // flag, or the destructor sees client_fd_ and shuts it down.
      if (fd < 0 || stopping_) {
        if (fd >= 0) close(fd);
        return;
      }
      client_fd_ = fd;
      ++connections_;
    }
    serve_connection(fd);
    // Cleared and closed under one lock, so the destructor can't shut down a descriptor number
    // that has since been given to something else.
    std::lock_guard<std::mutex> lock(mutex_);
    client_fd_ = -1;
    close(fd);
  }
}

void DroppingTlsServer::serve_connection(int fd) {
  SSL* ssl = SSL_new(context_);
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) == 1) {
    std::string buffer;
    for (;;) {
      const std::string path = read_request(ssl, buffer);
      if (path.empty()) break;
      bool drop;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        paths_.push_back(path);
        // The size already includes this request, so a drop_request_ of 2 drops the second one, on
        // whichever connection it comes.
        drop = static_cast<int>(paths_.size()) == drop_request_;
      }
      if (drop) break;  // no reply and no TLS close: the connection just ends
      const std::string reply =
          "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
          std::to_string(reply_body_.size()) + "\r\n\r\n" + reply_body_;
      if (SSL_write(ssl, reply.data(), static_cast<int>(reply.size())) <= 0) break;
    }
  }
  SSL_free(ssl);
}

}  // namespace ostel::signin::testing

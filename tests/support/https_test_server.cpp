/*
 * Runs an httplib TLS server on its own thread and answers POST requests from a table of plans
 * keyed by path. The handler records each request and copies its plan under mutex_, then stalls,
 * pads or replies after letting go of the lock. A path with no plan gets the defaults, status 200
 * and no body. Setting stopping_ and notifying stop_ cuts stalls short, so the destructor can stop
 * the server and join its thread without waiting them out.
 */
#include "tests/support/https_test_server.h"

#include <algorithm>
#include <stdexcept>

#ifndef TEST_FIXTURES
#error "TEST_FIXTURES must name tests/fixtures"
#endif

namespace ostel::signin::testing {

namespace {
// Longer than the client's 8 s deadlines.
constexpr auto stall_time = std::chrono::milliseconds(9500);
}  // namespace

HttpsTestServer::HttpsTestServer()
    : server_(TEST_FIXTURES "/test-cert.pem", TEST_FIXTURES "/test-key.pem") {
  if (!server_.is_valid()) throw std::runtime_error("test server: bad certificate or key");
  server_.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
    Plan plan;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Received seen{request.path, request.body, {}};
      for (const auto& [name, value] : request.headers) {
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
            name == "LOCAL_PORT") {
          continue;
        }
        seen.headers.emplace(name, value);
      }
      received_.push_back(std::move(seen));
      const auto it = plans_.find(request.path);
      if (it != plans_.end()) plan = it->second;
    }
    if (plan.stall == Plan::Stall::head) wait_stalled();
    response.status = plan.status;
    if (plan.stall == Plan::Stall::body) {
      const std::string body = plan.body;
      response.set_content_provider(body.size(), "application/json",
                                    [this, body](size_t, size_t, httplib::DataSink& sink) {
                                      wait_stalled();
                                      sink.write(body.data(), body.size());
                                      return true;
                                    });
    } else if (plan.padded_size > 0) {
      const std::string head = plan.body;
      // httplib calls this again with the next offset until the full size is written. With
      // padded_size 100000 and a 10-byte body, the first part is 65536 bytes, the body and then
      // blanks; the second, at offset 65536, is the 34464 blanks left. A failed write ends the
      // response.
      response.set_content_provider(
          plan.padded_size, "application/json",
          [this, head](size_t offset, size_t length, httplib::DataSink& sink) {
            std::string part = offset < head.size() ? head.substr(offset) : std::string();
            part.resize(std::min<size_t>(length, 64 * 1024), ' ');
            if (!sink.write(part.data(), part.size())) return false;
            body_bytes_sent_ += part.size();
            return true;
          });
    } else if (!plan.body.empty()) {
      response.set_content(plan.body, "application/json");
    }
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server: cannot bind");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // A stop() before the loop runs would be lost, and the join would hang.
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpsTestServer::~HttpsTestServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  server_.stop();
  thread_.join();
}

void HttpsTestServer::wait_stalled() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The wait lets go of mutex_, so other requests and received() go on meanwhile; the predicate
  // makes a stall that begins after the stop return at once.
  stop_.wait_for(lock, stall_time, [this] { return stopping_; });
}

void HttpsTestServer::plan(const std::string& path, Plan plan) {
  std::lock_guard<std::mutex> lock(mutex_);
  plans_[path] = std::move(plan);
}

std::vector<Received> HttpsTestServer::received() {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

}  // namespace ostel::signin::testing

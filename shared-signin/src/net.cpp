#include "shared-signin/src/net.h"

#include "shared-signin/src/file_util.h"

#include "ostel/build_config.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace ostel::signin {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto configured_connect_timeout = std::chrono::milliseconds(4000);
constexpr auto configured_reply_timeout = std::chrono::milliseconds(8000);
constexpr auto plain_reply_timeout = std::chrono::milliseconds(30000);
// Far beyond any valid reply; a longer body is not read on.
constexpr size_t max_reply_body_bytes = 64 * 1024;

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiCleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistFree {
  void operator()(curl_slist* list) const {
    // The Authorization value must not linger in freed memory.
    for (curl_slist* node = list; node != nullptr; node = node->next) {
      explicit_bzero(node->data, std::strlen(node->data));
    }
    curl_slist_free_all(list);
  }
};

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

struct SigninHttpClient::Impl {
  std::string origin;
  std::chrono::milliseconds reply_timeout{configured_reply_timeout};
  bool plain_default = false;
  std::string trusted_pem;  // must outlive the handle's use of it
  std::unique_ptr<CURLM, MultiCleanup> multi;
  std::unique_ptr<CURL, EasyCleanup> easy;
};

struct SigninReply::Transfer {
  CURL* easy = nullptr;
  std::unique_ptr<curl_slist, SlistFree> headers;
  std::string received;
  bool head_complete = false;
  long status = 0;
  Clock::time_point deadline;
  bool attached = false;
  bool finished = false;
  CURLcode result = CURLE_OK;
};

namespace {

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<SigninReply::Transfer*>(user);
  const size_t bytes = size * count;
  if (bytes > max_reply_body_bytes - transfer->received.size()) {
    return CURL_WRITEFUNC_ERROR;  // ends the transfer: the reply is bad
  }
  transfer->received.append(data, bytes);
  return bytes;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<SigninReply::Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &code);
    // 1xx heads are interim; the reply's own head is the first one after them.
    if (code >= 200) {
      transfer->status = code;
      transfer->head_complete = true;
    }
  }
  return size * count;
}

// The head and body deadlines: libcurl calls this at every step of the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* transfer = static_cast<const SigninReply::Transfer*>(user);
  return Clock::now() >= transfer->deadline ? 1 : 0;
}

enum class Until { head, end };

// Drives the transfer until its head has arrived (or it ended), or until it ended,
// never past its deadline.
void pump(CURLM* multi, SigninReply::Transfer& transfer, Until until) {
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      transfer.finished = true;
      transfer.result = CURLE_FAILED_INIT;
      return;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == transfer.easy) {
        transfer.finished = true;
        transfer.result = message->data.result;
      }
    }
    if (transfer.finished || (until == Until::head && transfer.head_complete)) {
      return;
    }
    const auto now = Clock::now();
    if (now >= transfer.deadline) {
      transfer.finished = true;
      transfer.result = CURLE_OPERATION_TIMEDOUT;
      return;
    }
    // Wake up at the deadline at the latest, so that it is kept to the millisecond.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(transfer.deadline - now);
    const int wait_ms =
        static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 1000));
    curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr);
  }
}

std::unique_ptr<SigninHttpClient::Impl> new_impl(std::string origin) {
  init_curl_once();
  auto impl = std::make_unique<SigninHttpClient::Impl>();
  impl->origin = std::move(origin);
  impl->multi.reset(curl_multi_init());
  impl->easy.reset(curl_easy_init());
  if (!impl->multi || !impl->easy) return nullptr;
  CURL* easy = impl->easy.get();
  // Every request on a connection of its own, closed after it: libcurl resends a request
  // by itself only when a reused connection fails, and a sign-in request must never be
  // sent twice (a ticket is good for one exchange).
  const bool ok = curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                  curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L) == CURLE_OK &&
                  curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK;
  if (!ok) return nullptr;
  return impl;
}

std::unique_ptr<SigninHttpClient::Impl> build_configured(const SigninClientSettings& settings) {
  auto impl = new_impl(settings.origin);
  if (!impl) return nullptr;
  CURL* easy = impl->easy.get();
  bool ok = curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                             static_cast<long>(configured_connect_timeout.count())) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_USERAGENT, kSigninUserAgent) == CURLE_OK &&
            // HTTP/1.1 keeps the Authorization value out of any header-compression table.
            curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                             static_cast<long>(CURL_HTTP_VERSION_1_1)) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK;
  if (ok && !settings.extra_trusted_cert.empty()) {
    auto pem = read_whole_file(settings.extra_trusted_cert);
    if (!pem) return nullptr;
    impl->trusted_pem = std::move(*pem);
    curl_blob blob{impl->trusted_pem.data(), impl->trusted_pem.size(), CURL_BLOB_NOCOPY};
    // Added to the system's roots, not in place of them.
    ok = curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK;
  }
  if (!ok) return nullptr;
  impl->reply_timeout = configured_reply_timeout;
  return impl;
}

}  // namespace

SigninHttpClient::SigninHttpClient(SigninClientSettings settings)
    : settings_(std::move(settings)) {}
SigninHttpClient::SigninHttpClient(SigninHttpClient&&) noexcept = default;
SigninHttpClient& SigninHttpClient::operator=(SigninHttpClient&&) noexcept = default;
SigninHttpClient::~SigninHttpClient() = default;

std::chrono::milliseconds SigninHttpClient::reply_timeout() { return impl().reply_timeout; }
bool SigninHttpClient::is_plain_default() { return impl().plain_default; }

SigninHttpClient::Impl& SigninHttpClient::impl() {
  if (impl_) return *impl_;
  impl_ = build_configured(settings_);
  if (impl_) return *impl_;
  // The configured client could not be built: the plain default serves, without a word.
  impl_ = new_impl(settings_.origin);
  if (!impl_) {
    std::fputs("sign-in HTTP client: cannot build the default HTTP client\n", stderr);
    std::abort();
  }
  impl_->plain_default = true;
  impl_->reply_timeout = plain_reply_timeout;
  return *impl_;
}

SigninClientSettings build_signin_client_settings() {
  return {ostel::build::signin_origin, ostel::build::test_trust_cert};
}

SigninHttpClient make_signin_http_client(const SigninClientSettings& settings) {
  return SigninHttpClient(settings);
}

SigninHttpClient signin_http_client() {
  return make_signin_http_client(build_signin_client_settings());
}

SigninReply::SigninReply(SigninHttpClient& client, std::unique_ptr<Transfer> transfer)
    : client_(&client), transfer_(std::move(transfer)) {}

SigninReply::SigninReply(SigninReply&& other) noexcept
    : client_(other.client_), transfer_(std::move(other.transfer_)) {}

SigninReply::~SigninReply() {
  if (!transfer_) return;
  auto& impl = client_->impl();
  if (transfer_->attached) {
    // Drops a body that was not read; libcurl closes that connection.
    curl_multi_remove_handle(impl.multi.get(), transfer_->easy);
    transfer_->attached = false;
  }
  curl_easy_setopt(transfer_->easy, CURLOPT_HTTPHEADER, nullptr);
}

long SigninReply::status() const { return transfer_->status; }

base::Result<SigninReply, NetFailure> post_signin_request(
    SigninHttpClient& client, std::string_view path, std::optional<std::string> body,
    std::optional<std::string_view> bearer_token) {
  if (!body) {
    return base::failure(NetFailure::unavailable);
  }
  auto& impl = client.impl();
  auto transfer = std::make_unique<SigninReply::Transfer>();
  transfer->easy = impl.easy.get();
  CURL* easy = transfer->easy;

  curl_slist* headers = nullptr;
  auto append = [&headers](const std::string& line) {
    curl_slist* next = curl_slist_append(headers, line.c_str());
    if (next == nullptr) return false;
    headers = next;
    return true;
  };
  bool ok = append("Accept: */*") && append("Content-Type: application/json") &&
            // libcurl would otherwise ask large bodies to wait for "100 Continue".
            append("Expect:");
  if (ok && bearer_token) {
    if (!bearer_header_value_ok(*bearer_token)) {
      ok = false;  // not a header value: nothing is sent
    } else {
      std::string line = "Authorization: Bearer ";
      line += *bearer_token;
      ok = append(line);
      explicit_bzero(line.data(), line.size());
    }
  }
  transfer->headers.reset(headers);
  if (!ok) {
    return base::failure(NetFailure::unavailable);
  }

  const std::string url = impl.origin + std::string(path);
  ok = curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK &&
       curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK &&
       curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size())) ==
           CURLE_OK &&
       curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body->c_str()) == CURLE_OK &&
       curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers.get()) == CURLE_OK &&
       curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
       curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get()) == CURLE_OK &&
       curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
       curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get()) == CURLE_OK &&
       curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress) == CURLE_OK &&
       curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.get()) == CURLE_OK &&
       curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  SigninReply reply(client, std::move(transfer));
  if (!ok) {
    return base::failure(NetFailure::unavailable);
  }
  auto& state = reply.transfer();
  state.deadline = Clock::now() + impl.reply_timeout;
  if (curl_multi_add_handle(impl.multi.get(), easy) != CURLM_OK) {
    return base::failure(NetFailure::unavailable);
  }
  state.attached = true;
  pump(impl.multi.get(), state, Until::head);
  if (!state.head_complete) {
    return base::failure(NetFailure::unavailable);
  }
  return reply;
}

base::Result<nlohmann::json, NetFailure> read_json_reply(SigninReply reply) {
  if (auto failed = failure_for_status(reply.status())) {
    return base::failure(*failed);
  }
  auto& state = reply.transfer();
  if (!state.finished) {
    state.deadline = Clock::now() + reply.client().reply_timeout();
    pump(reply.client().impl().multi.get(), state, Until::end);
  }
  if (state.result != CURLE_OK) {
    return base::failure(NetFailure::bad_reply);
  }
  return parse_reply_body(state.received);
}

namespace {

template <class T>
base::Result<T, NetFailure> read_reply_as(
    base::Result<SigninReply, NetFailure> sent,
    base::Result<T, NetFailure> (*convert)(const nlohmann::json&)) {
  if (!sent) {
    return base::failure(sent.error());
  }
  auto value = read_json_reply(std::move(sent.value()));
  if (!value) {
    return base::failure(value.error());
  }
  return convert(value.value());
}

}  // namespace

base::Result<RefreshedSession, NetFailure> refresh_session(SigninHttpClient& client,
                                                           std::string_view refresh_token) {
  return read_reply_as(post_signin_request(client, "/api/auth/refresh",
                                           refresh_request_body(refresh_token), std::nullopt),
                       &refreshed_session_from);
}

base::Result<std::string, NetFailure> mint_ticket(SigninHttpClient& client,
                                                  std::string_view access_token) {
  return read_reply_as(
      post_signin_request(client, "/api/sso/ticket", ticket_request_body(), access_token),
      &ticket_from);
}

base::Result<ClientSession, NetFailure> exchange_ticket(SigninHttpClient& client,
                                                        std::string_view ticket) {
  return read_reply_as(post_signin_request(client, "/api/sso/client-session",
                                           client_session_request_body(ticket), std::nullopt),
                       &client_session_from);
}

void send_logout_request(SigninHttpClient& client, std::string_view refresh_token) {
  // The reply, or the failure, is dropped here: its body is never read.
  (void)post_signin_request(client, "/api/auth/logout", logout_request_body(refresh_token),
                            std::nullopt);
}

}  // namespace ostel::signin

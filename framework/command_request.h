// One command request from a page, and its one-shot answer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/access.h"
#include "framework/webview_window.h"

namespace ostel::fw {

using Json = nlohmann::json;
using RawBytes = std::vector<std::uint8_t>;
// A JSON value (normally an object of arguments) or the raw bytes a page sent.
using InvokePayload = std::variant<Json, RawBytes>;

// Answers one request exactly once, from any thread; the reply itself reaches the page
// on the main thread. A responder dropped unanswered rejects the request with a text of
// the framework's, so no page promise is left pending.
class Responder {
 public:
  class Sink;  // the framework's side of the answer
  explicit Responder(std::shared_ptr<Sink> sink);
  Responder(Responder&&) noexcept;
  Responder& operator=(Responder&&) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void resolve(Json value);
  void reject(std::string message);
  bool answered() const;

 private:
  std::shared_ptr<Sink> sink_;
};

struct CommandRequest {
  std::string command;
  InvokePayload payload;
  // The calling webview; in this framework every webview belongs to a webview window,
  // so this is always engaged for requests from pages.
  std::optional<WebviewWindow> window;
  std::string webview_label;
  Responder responder;
  std::vector<const CommandGrant*> grants;  // resolved by the access check; unused by handlers
  // The calling document's scheme, host and port ("https://app.ostel.io"), as its own script
  // world read them when it sent the request: the address the access check admitted.
  std::string caller_address;
};

// The application's one invoke handler: true when it took the request (it has answered
// or will answer it); false leaves it to the framework, which answers "Command {} not found".
using InvokeHandler = std::function<bool(CommandRequest)>;

}  // namespace ostel::fw

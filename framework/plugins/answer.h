// Settling a plugin request from a result: resolve with the value, or reject with the text.
#pragma once

#include <utility>

#include "framework/command_request.h"
#include "framework/result.h"

namespace ostel::fw::plugins {

inline void settle(CommandRequest& request, Result<Json> result) {
  if (result.ok()) {
    request.responder.resolve(std::move(result).value());
  } else {
    request.responder.reject(result.error());
  }
}

inline void settle(CommandRequest& request, Result<void> result) {
  if (result.ok()) {
    request.responder.resolve(nullptr);
  } else {
    request.responder.reject(result.error());
  }
}

}  // namespace ostel::fw::plugins

// The self-update state kept in the application's managed state: one download at a time.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace ostel::shell {

struct PendingUpdate {
  std::string path;
  std::uint64_t total = 0;  // 0 when the page did not announce the size
  std::uint64_t received = 0;
};

struct UpdateSlot {
  UpdateSlot() = default;
  // Movable only so the state registry can take it; a moved-to slot gets a mutex of its own.
  UpdateSlot(UpdateSlot&& other) noexcept : pending(std::move(other.pending)) {}
  UpdateSlot& operator=(UpdateSlot&&) = delete;

  std::mutex mutex;
  std::optional<PendingUpdate> pending;
};

}  // namespace ostel::shell

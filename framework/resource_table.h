// Resources that a page holds by id (images, menus), one table per webview.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace ostel::fw {

class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  using Rid = std::uint32_t;

  Rid add(std::shared_ptr<Resource> resource) {
    std::lock_guard lock(mutex_);
    Rid rid = next_++;
    items_.emplace(rid, std::move(resource));
    return rid;
  }
  template <class T>
  std::shared_ptr<T> get(Rid rid) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(rid);
    if (it == items_.end()) return nullptr;
    return std::dynamic_pointer_cast<T>(it->second);
  }
  // False when no resource has that id.
  bool close(Rid rid) {
    std::lock_guard lock(mutex_);
    return items_.erase(rid) > 0;
  }

 private:
  mutable std::mutex mutex_;
  Rid next_ = 1;
  std::map<Rid, std::shared_ptr<Resource>> items_;
};

}  // namespace ostel::fw

#include "shared-signin/src/now_millis.h"

namespace ostel::signin {

int64_t millis_since_epoch(const timespec& wall) {
  if (wall.tv_sec < 0) {
    return 0;
  }
  return static_cast<int64_t>(wall.tv_sec) * 1000 + static_cast<int64_t>(wall.tv_nsec) / 1000000;
}

int64_t now_millis() {
  timespec wall{};
  clock_gettime(CLOCK_REALTIME, &wall);
  return millis_since_epoch(wall);
}

}  // namespace ostel::signin

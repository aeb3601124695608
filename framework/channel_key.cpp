/*
 * Fills a buffer from the kernel's random source and spells each byte as two hex digits; any
 * failure other than an interruption is returned as an Error, never a partial key.
 */
#include "framework/channel_key.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace ostel::fw {

Result<std::string> make_channel_key() {
  std::array<unsigned char, 32> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Saved first, because building the message may change errno.
      int err = errno;
      return Error{std::string("cannot make the command channel key: ") + std::strerror(err) +
                   " (os error " + std::to_string(err) + ")"};
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key += kHex[b >> 4];
    key += kHex[b & 0xF];
  }
  return key;
}

}  // namespace ostel::fw

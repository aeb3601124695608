// The hand-off address from any start address and ticket: the path part always begins
// with a single "/", and the encoded values hold only unreserved bytes and escapes.
#include "shared-signin/src/handoff_url.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string path = ostel::signin::url_path_part(text);
  if (path.empty() || path[0] != '/' || (path.size() > 1 && path[1] == '/')) std::abort();
  const std::string encoded = ostel::signin::percent_encode(text);
  for (char c : encoded) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                         c == '%';
    if (!allowed) std::abort();
  }
  (void)ostel::signin::session_handoff_url(text, path);
  return 0;
}

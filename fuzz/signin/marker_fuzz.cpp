// The sign-out marker's reader on any file content: no crash, and a value written in the
// marker's own form reads back.
#include "shared-signin/src/signed_out_marker.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int64_t value = ostel::signin::parse_signed_out_at(text);
  if (ostel::signin::parse_signed_out_at(std::to_string(value) + "\n") != value) std::abort();
  return 0;
}

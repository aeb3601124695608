// The shared record's reader on any stored text: no crash, and a record that reads back
// as valid survives its own JSON text unchanged.
#include "shared-signin/src/record.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto record = ostel::signin::shared_record_from_text(text);
  if (record) {
    if (!ostel::signin::shared_record_valid(*record)) std::abort();
    const auto again =
        ostel::signin::shared_record_from_text(ostel::signin::shared_record_to_json(*record));
    if (!again || !(*again == *record)) std::abort();
  }
  return 0;
}

#include <brotli/decode.h>

#include <memory>

#include "framework/app_context.h"

namespace ostel::fw {

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view path) const {
  auto it = assets_.find(std::string(path));
  if (it == assets_.end()) return std::nullopt;
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  // Decoded afresh on every call; nothing is cached.
  std::vector<std::uint8_t> out;
  const std::uint8_t* next_in = it->second.data();
  size_t avail_in = it->second.size();
  std::uint8_t chunk[16384];
  for (;;) {
    std::uint8_t* next_out = chunk;
    size_t avail_out = sizeof chunk;
    auto status = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out,
                                                &next_out, nullptr);
    out.insert(out.end(), chunk, next_out);
    if (status == BROTLI_DECODER_RESULT_SUCCESS) {
      if (avail_in != 0) return std::nullopt;  // bytes after the end of the stream
      return out;
    }
    if (status == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::nullopt;  // an error, or a stream cut short
  }
}

}  // namespace ostel::fw

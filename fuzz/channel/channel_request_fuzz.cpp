// The channel's request reader on any text: it never crashes, an accepted request's
// arguments stay within the depth bound, and writing them back and reading them again gives
// the same request.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "framework/channel_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ostel::fw;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto request = read_channel_request(text);
  if (!request) return 0;
  if (request.value().command.empty()) std::abort();
  const auto* args = std::get_if<Json>(&request.value().payload);
  if (!args) return 0;
  if (!json_within_depth(*args, kMaxArgsDepth)) std::abort();
  Json again = {{"cmd", request.value().command}, {"args", *args}};
  auto reread = read_channel_request(again.dump());
  if (!reread || std::get<Json>(reread.value().payload) != *args) {
    std::fprintf(stderr, "round trip changed %s\n", again.dump().c_str());
    std::abort();
  }
  return 0;
}

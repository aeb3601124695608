// The channel's JSON reader against nlohmann's own parse on any text: both accept the same
// texts (within the depth bound, without a NUL, which nlohmann takes for the end) and read
// them as the same value of the same types.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "framework/json_text.h"

namespace {

// The depth of the deepest array or object in value; nlohmann's parse itself has no bound.
int depth_of(const nlohmann::json& value) {
  if (!value.is_structured()) return 0;
  int deepest = 0;
  for (const auto& child : value) deepest = std::max(deepest, depth_of(child));
  return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr int kDepth = 16;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto ours = ostel::fw::read_json_text(text, kDepth);
  if (text.find('\0') != std::string_view::npos) {
    if (ours) std::abort();
    return 0;
  }
  const auto theirs = nlohmann::json::parse(text, nullptr, false);
  const bool theirs_read = !theirs.is_discarded() && depth_of(theirs) <= kDepth;
  if (ours.has_value() != theirs_read) {
    std::fprintf(stderr, "ours %d, nlohmann %d\n", ours.has_value(), theirs_read);
    std::abort();
  }
  // dump() writes the number types apart (1 and 1.0) and every member.
  if (ours && ours->dump() != theirs.dump()) {
    std::fprintf(stderr, "ours %s, nlohmann %s\n", ours->dump().c_str(), theirs.dump().c_str());
    std::abort();
  }
  return 0;
}

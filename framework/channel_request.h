// The command channel's own protocol, free of GTK and WebKit: reading the request text that
// the channel's script world sends, routing "plugin:NAME|cmd" keys, and the reply envelope.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/command_request.h"
#include "framework/result.h"

namespace ostel::fw {

// How deeply the arguments of a request may nest arrays and objects. The panel's payloads
// are a few levels deep; the bound keeps every JSON value the framework holds, and so every
// one it writes back, far from any stack limit.
inline constexpr int kMaxArgsDepth = 64;

// The answer to a request the channel cannot read.
inline constexpr std::string_view kInvalidRequest = "invalid command request";

struct ChannelRequest {
  std::string command;
  InvokePayload payload;  // the "args" value (an empty object when absent), or "bytes"
};

// Reads {"cmd": NAME, "args": VALUE} or {"cmd": NAME, "bytes": BASE64}: the whole text must
// be one JSON object (nothing after it, not even a NUL), NAME a non-empty text, VALUE at most
// kMaxArgsDepth deep, BASE64 standard padded base64. The error says what is wrong, for the
// log; the page is answered kInvalidRequest.
Result<ChannelRequest> read_channel_request(std::string_view text);

// True when no array or object in value lies deeper than max_depth (value itself counts as
// depth 1 when it is one).
bool json_within_depth(const Json& value, int max_depth);

// Standard base64 with padding, as btoa writes it; nothing for any other text.
std::optional<RawBytes> decode_base64(std::string_view text);

// "plugin:NAME|cmd" split into NAME and cmd (cmd empty when there is no "|"); nothing for a
// key that does not begin "plugin:".
struct PluginKey {
  std::string_view plugin;
  std::string_view command;
};
std::optional<PluginKey> split_plugin_key(std::string_view key);

// The reply texts the page's side reads: {"v": VALUE} inline, {"fetch": ID} for an answer
// the page pulls through the channel-data fetch.
std::string value_envelope(std::string_view value_json);
std::string fetch_envelope(std::uint64_t id);

}  // namespace ostel::fw

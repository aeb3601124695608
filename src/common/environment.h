// Environment variables as Unicode text, with an injectable lookup for tests.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace ostel::shell {

// A raw lookup: the variable's bytes exactly as stored, or nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char*)>;

// The process environment as an `EnvLookup`.
std::optional<std::string> process_env(const char* name);

// The variable's value when it is set and valid UTF-8; a value that is not valid UTF-8
// counts as unset, so callers never see undecodable bytes.
std::optional<std::string> env_text(const EnvLookup& lookup, const char* name);
std::optional<std::string> env_text(const char* name);

}  // namespace ostel::shell

// Reading the web-platform-tests URL data copied into tests/url/data.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace url_test {

// Parses data/<name>; aborts the test binary with a message when the file is missing.
const nlohmann::json& wpt_data(const std::string& name);

// The input as a JSON string, so that control characters show in a failure message.
std::string quoted(const std::string& text);

}  // namespace url_test

// Reading the web-platform-tests JSON data that the tests copy into the project.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace ostel::test {

// Parses the file at path, with each lone UTF-16 surrogate escape turned into U+FFFD first
// (the data holds some; they are no UTF-8). Aborts with a message when it cannot be read.
nlohmann::json read_wpt_json(const std::string& path);

}  // namespace ostel::test

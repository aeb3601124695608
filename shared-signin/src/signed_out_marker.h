// The `signed-out-at` marker: when the user last signed out everywhere.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace ostel::signin {

inline constexpr const char* kSignedOutMarkerName = "signed-out-at";

// The marker's value from its file content; 0 for anything that is not one decimal number.
int64_t parse_signed_out_at(std::string_view content);

// The marker's value in dir; 0 when there is none or it cannot be read.
int64_t read_signed_out_at(const std::filesystem::path& dir);

// The stamp that follows previous at wall time now: previous + 1 (wrapping) when that is
// later than now, else now.
int64_t next_signed_out_at(int64_t previous, int64_t now);

// Writes the next stamp into dir (created when missing). Never fails: errors are ignored.
void advance_signed_out_at(const std::filesystem::path& dir);

}  // namespace ostel::signin

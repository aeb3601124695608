// The shared sign-in record: its rules, its JSON text and its reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostel::signin {

struct SharedRecord {
  uint8_t v = 1;
  std::string user_id;
  std::string refresh_token;
  int64_t updated_at = 0;

  bool operator==(const SharedRecord&) const = default;
};

// The fields as read from a stored text, before the validity rules are applied.
using UncheckedRecord = SharedRecord;

bool shared_record_valid(const SharedRecord& record);

// A valid record stamped now, or none when either text breaks the rules.
std::optional<SharedRecord> shared_record_new(std::string_view user_id,
                                              std::string_view refresh_token);

// Compact JSON with the members in declared order.
std::string shared_record_to_json(const SharedRecord& record);

// Reads a stored text of record shape (object or array form); none when it is unreadable.
// The result is not yet checked against the validity rules.
std::optional<UncheckedRecord> parse_shared_record_text(std::string_view text);

// What a stored text yields: a valid record, or none.
std::optional<SharedRecord> shared_record_from_text(std::string_view text);

}  // namespace ostel::signin

#include "shared-signin/src/record.h"

#include "shared-signin/src/json_text.h"
#include "shared-signin/src/now_millis.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <limits>

namespace ostel::signin {

namespace {

bool is_ascii_alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool user_id_length_ok(std::string_view user_id) {
  return !user_id.empty() && user_id.size() <= 64;
}

bool user_id_bytes_ok(std::string_view user_id) {
  for (char c : user_id) {
    if (!is_ascii_alnum(c) && c != '_' && c != '-') {
      return false;
    }
  }
  return true;
}

bool refresh_token_length_ok(std::string_view token) {
  return token.size() >= 16 && token.size() <= 4096;
}

bool refresh_token_bytes_ok(std::string_view token) {
  static constexpr std::string_view extra = "+-./=_~";
  for (char c : token) {
    if (!is_ascii_alnum(c) && extra.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

std::string quoted(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

enum class Field { v, user_id, refresh_token, updated_at, other, excess };

Field field_named(std::string_view name) {
  if (name == "v") return Field::v;
  if (name == "user_id") return Field::user_id;
  if (name == "refresh_token") return Field::refresh_token;
  if (name == "updated_at") return Field::updated_at;
  return Field::other;
}

// Reads the record shape event by event, so that a duplicate member is seen (a DOM keeps
// only one of them) and nested values under other names are skipped without being built.
class RecordReader {
 public:
  using json = nlohmann::json;

  bool null() { return scalar_is_type_error(); }
  bool boolean(bool) { return scalar_is_type_error(); }
  bool number_integer(json::number_integer_t n) {
    if (skipping()) return true;
    switch (begin_value()) {
      case Field::v:
        if (n < 0 || n > 255) return false;
        record_.v = static_cast<uint8_t>(n);
        return true;
      case Field::updated_at:
        record_.updated_at = n;
        return true;
      case Field::other:
        return true;
      default:
        return false;
    }
  }
  bool number_unsigned(json::number_unsigned_t n) {
    if (skipping()) return true;
    switch (begin_value()) {
      case Field::v:
        if (n > 255) return false;
        record_.v = static_cast<uint8_t>(n);
        return true;
      case Field::updated_at:
        if (n > static_cast<json::number_unsigned_t>(std::numeric_limits<int64_t>::max())) {
          return false;
        }
        record_.updated_at = static_cast<int64_t>(n);
        return true;
      case Field::other:
        return true;
      default:
        return false;
    }
  }
  // A fraction, an exponent or an integer out of every integer range.
  bool number_float(json::number_float_t, const json::string_t&) { return scalar_is_type_error(); }
  bool string(json::string_t& s) {
    if (skipping()) return true;
    switch (begin_value()) {
      case Field::user_id:
        record_.user_id = std::move(s);
        return true;
      case Field::refresh_token:
        record_.refresh_token = std::move(s);
        return true;
      case Field::other:
        return true;
      default:
        return false;
    }
  }
  bool binary(json::binary_t&) { return false; }

  bool start_object(std::size_t) { return start_container(Form::object); }
  bool start_array(std::size_t) { return start_container(Form::array); }
  bool end_object() { return end_container(); }
  bool end_array() { return end_container(); }

  bool key(json::string_t& name) {
    if (depth_ != 1) return true;
    pending_ = field_named(name);
    if (pending_ == Field::other) return true;
    auto& seen = seen_[static_cast<size_t>(pending_)];
    if (seen) return false;  // a member of the record named twice
    seen = true;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

  std::optional<UncheckedRecord> result() const {
    if (form_ == Form::object) {
      if (!seen_[0] || !seen_[1] || !seen_[2]) return std::nullopt;
    } else if (form_ == Form::array) {
      if (elements_ < 3) return std::nullopt;
    } else {
      return std::nullopt;
    }
    return record_;
  }

 private:
  enum class Form { none, object, array };

  bool skipping() const { return depth_ > 1; }

  // The field that the value at the top level fills.
  Field begin_value() {
    if (form_ == Form::object) {
      return pending_;
    }
    // Array form: elements in declared order; a fifth element makes the text unreadable.
    const size_t index = elements_++;
    switch (index) {
      case 0:
        return Field::v;
      case 1:
        return Field::user_id;
      case 2:
        return Field::refresh_token;
      case 3:
        return Field::updated_at;
      default:
        return Field::excess;
    }
  }

  bool scalar_is_type_error() {
    if (depth_ == 0) return false;  // the whole text is not of record shape
    if (skipping()) return true;
    return begin_value() == Field::other;
  }

  bool start_container(Form form) {
    if (depth_ == 0) {
      form_ = form;
      depth_ = 1;
      return true;
    }
    if (depth_ == 1 && begin_value() != Field::other) {
      return false;
    }
    ++depth_;
    return true;
  }

  bool end_container() {
    --depth_;
    return true;
  }

  Form form_ = Form::none;
  size_t depth_ = 0;
  size_t elements_ = 0;
  Field pending_ = Field::other;
  bool seen_[4] = {false, false, false, false};
  UncheckedRecord record_{0, {}, {}, 0};
};

}  // namespace

bool shared_record_valid(const SharedRecord& record) {
  return record.v == 1 && user_id_length_ok(record.user_id) && user_id_bytes_ok(record.user_id) &&
         refresh_token_length_ok(record.refresh_token) &&
         refresh_token_bytes_ok(record.refresh_token);
}

std::optional<SharedRecord> shared_record_new(std::string_view user_id,
                                              std::string_view refresh_token) {
  SharedRecord record{1, std::string(user_id), std::string(refresh_token), 0};
  if (!shared_record_valid(record)) {
    return std::nullopt;
  }
  record.updated_at = now_millis();
  return record;
}

std::string shared_record_to_json(const SharedRecord& record) {
  // Valid records need no escapes, so the text is written directly in the fixed order.
  std::string text = "{\"v\":";
  text += std::to_string(record.v);
  text += ",\"user_id\":";
  text += quoted(record.user_id);
  text += ",\"refresh_token\":";
  text += quoted(record.refresh_token);
  text += ",\"updated_at\":";
  text += std::to_string(record.updated_at);
  text += '}';
  return text;
}

std::optional<UncheckedRecord> parse_shared_record_text(std::string_view text) {
  if (json_reader_would_misread(text)) {
    return std::nullopt;
  }
  RecordReader reader;
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &reader)) {
    return std::nullopt;
  }
  return reader.result();
}

std::optional<SharedRecord> shared_record_from_text(std::string_view text) {
  auto record = parse_shared_record_text(text);
  if (!record || !shared_record_valid(*record)) {
    return std::nullopt;
  }
  return record;
}

}  // namespace ostel::signin

#include "src/main/display_name.h"

#include <array>
#include <optional>

#include "base/white_space.h"

namespace ostel::shell {

namespace {

constexpr std::string_view kLatinName = "Pelquin";
// "Velnarik" in Persian letters: waw, lam, noon, alef, reh, Farsi yeh, keheh.
constexpr std::string_view kPersianName = "ولناریک";

// The first of LC_ALL, LC_MESSAGES, LANG that is not blank, trimmed.
std::optional<std::string> locale_value(const std::optional<std::string>& lc_all,
                                        const std::optional<std::string>& lc_messages,
                                        const std::optional<std::string>& lang) {
  for (const auto* value : {&lc_all, &lc_messages, &lang}) {
    if (*value) {
      const std::string_view trimmed = base::trim_white_space(**value);
      if (!trimmed.empty()) {
        return std::string(trimmed);
      }
    }
  }
  return std::nullopt;
}

// The C locale rule is case-sensitive on purpose: "c" and "posix" are not the C locale.
bool is_c_locale(std::string_view value) {
  return value == "C" || value == "POSIX" || value.starts_with("C.");
}

// The first entry of LANGUAGE that is not blank; only that one entry ever counts.
std::optional<std::string_view> first_language_entry(std::string_view language) {
  std::string_view rest = base::trim_white_space(language);
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view entry = base::trim_white_space(rest.substr(0, colon));
    if (!entry.empty()) {
      return entry;
    }
    if (colon == std::string_view::npos) {
      return std::nullopt;
    }
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace

std::string app_display_name_from(const EnvLookup& lookup) {
  const std::optional<std::string> language = env_text(lookup, "LANGUAGE");
  const std::optional<std::string> lc_all = env_text(lookup, "LC_ALL");
  const std::optional<std::string> lc_messages = env_text(lookup, "LC_MESSAGES");
  const std::optional<std::string> lang = env_text(lookup, "LANG");

  const std::optional<std::string> locale = locale_value(lc_all, lc_messages, lang);
  if (!locale || is_c_locale(*locale)) {
    return std::string(kLatinName);
  }
  std::string_view tested = *locale;
  if (language) {
    if (const auto entry = first_language_entry(*language)) {
      tested = *entry;
    }
  }
  return std::string(is_persian_locale(tested) ? kPersianName : kLatinName);
}

std::string app_display_name() { return app_display_name_from(process_env); }

bool is_persian_locale(std::string_view tag) {
  const std::string_view trimmed = base::trim_white_space(tag);
  const std::string_view prefix = trimmed.substr(0, trimmed.find_first_of("-.@_"));
  // Only ASCII letters fold, so a non-ASCII look-alike never names Persian.
  std::string folded(prefix);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  static constexpr auto kPersianCodes =
      std::to_array<std::string_view>({"fa", "fas", "per", "pes", "prs"});
  for (const std::string_view code : kPersianCodes) {
    if (folded == code) {
      return true;
    }
  }
  return false;
}

}  // namespace ostel::shell

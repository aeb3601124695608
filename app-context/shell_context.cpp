#include "app-context/shell_context.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "app-context/access_tables.h"
#include "ostel/build_config.h"

namespace ostel::app_context {
namespace {

constexpr std::string_view kProductName = "Ostel-pelquin";
constexpr std::string_view kVersion = "1.1.0";
constexpr std::string_view kIdentifier = "io.ostel.desktop.pelquin";

[[noreturn]] void broken_invariant(std::string_view what) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool parse_number(std::string_view text, std::uint64_t& out) {
  // Semantic versions forbid leading zeros in the numeric parts.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool valid_identifiers(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (part.empty()) return false;
    for (char c : part) {
      bool ok =
          (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!ok) return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::optional<fw::SemanticVersion> parse_semantic_version(std::string_view text) {
  fw::SemanticVersion version;
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    version.build = std::string(text.substr(plus + 1));
    if (!valid_identifiers(version.build)) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    version.pre = std::string(text.substr(dash + 1));
    if (!valid_identifiers(version.pre)) return std::nullopt;
    text = text.substr(0, dash);
  }
  auto first = text.find('.');
  auto second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  if (!parse_number(text.substr(0, first), version.major) ||
      !parse_number(text.substr(first + 1, second - first - 1), version.minor) ||
      !parse_number(text.substr(second + 1), version.patch)) {
    return std::nullopt;
  }
  return version;
}

std::unique_ptr<fw::AssetTable> make_asset_table() {
  return std::make_unique<fw::AssetTable>(
      fw::AssetTable::Map{{"/index.html", placeholder_page_br}});
}

fw::AppContext build_app_context(std::unique_ptr<fw::AssetTable> assets) {
  fw::AppContext context;

  context.config.product_name = std::string(kProductName);
  context.config.version = std::string(kVersion);
  context.config.identifier = std::string(kIdentifier);
  context.config.frontend_folder = "../dist-stub";
  for (const char* icon : {"32x32.png", "128x128.png", "128x128@2x.png", "icon.png", "icon.ico"}) {
    context.config.bundle_icons.push_back(std::string("desktop-icons/") + icon);
  }
  context.config.global_script_api = true;
  context.config.gtk_application_id = false;
  context.config.freeze_prototype = false;

  context.assets = std::move(assets);

  context.package.name = context.config.product_name;
  auto version = parse_semantic_version(kVersion);
  if (!version) broken_invariant("the built-in version does not parse");
  context.package.version = std::move(*version);
  context.package.authors = "Ostel";
  context.package.description = "Ostel desktop standalone \u2014 pelquin";
  context.package.package_name = "ostel_pelquin";

  context.authority = build_access_authority(build::app_host_origin, build::service_host_origin,
                                             std::string("https://*.") + build::platform_domain);

  context.window_icon = fw::WindowIcon{window_icon_rgba, 32, 32};
  context.global_api_scripts = std::vector<std::string_view>{as_text(global_api_js)};
  return context;
}

}  // namespace ostel::app_context

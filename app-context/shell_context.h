// The application context the shell compiles in: configuration, package details,
// window icon, placeholder page, global script API and the access tables.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "framework/app_context.h"

namespace ostel::app_context {

// The compiled-in pages: exactly "/index.html", the placeholder page.
std::unique_ptr<fw::AssetTable> make_asset_table();

// Builds every field from constants; allocates, reads nothing. Aborts on a broken
// invariant (a built-in version or pattern that does not parse).
fw::AppContext build_app_context(std::unique_ptr<fw::AssetTable> assets);

// Reads "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; nothing when the text is not such a version.
std::optional<fw::SemanticVersion> parse_semantic_version(std::string_view text);

// Embedded data (generated at build time).
extern const std::span<const std::uint8_t> placeholder_page_br;
extern const std::span<const std::uint8_t> window_icon_rgba;
extern const std::span<const std::uint8_t> global_api_js;

}  // namespace ostel::app_context

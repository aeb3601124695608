// What an application compiles in and hands whole to the framework.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/access.h"

namespace ostel::fw {

struct ShellConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string frontend_folder;
  std::vector<std::string> bundle_icons;
  bool global_script_api = true;
  bool gtk_application_id = false;  // off: the GTK application has no id
  bool freeze_prototype = false;
};

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;
  std::string build;
};

struct PackageDetails {
  std::string name;
  SemanticVersion version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

struct WindowIcon {
  std::span<const std::uint8_t> rgba;  // straight alpha, row by row from the top
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Compiled-in pages, stored as Brotli streams and decoded on every request.
class AssetTable {
 public:
  using Map = std::map<std::string, std::span<const std::uint8_t>>;
  explicit AssetTable(Map assets) : assets_(std::move(assets)) {}
  virtual ~AssetTable() = default;

  virtual void setup() {}
  // The decompressed bytes of one path, as a new buffer; nothing when absent or undecodable.
  virtual std::optional<std::vector<std::uint8_t>> get(std::string_view path) const;
  const Map& iter() const { return assets_; }
  std::vector<std::string> csp_hashes(std::string_view /*page*/) const { return {}; }

 private:
  Map assets_;
};

struct AppContext {
  ShellConfig config;
  PackageDetails package;
  std::optional<WindowIcon> window_icon;
  std::unique_ptr<AssetTable> assets;
  std::optional<std::vector<std::string_view>> global_api_scripts;
  AccessAuthority authority;
};

}  // namespace ostel::fw

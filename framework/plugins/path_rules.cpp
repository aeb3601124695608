#include "framework/plugins/path_rules.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

namespace ostel::fw::plugins {

namespace {

std::vector<std::string_view> split_components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string_view strip_trailing_separators(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

std::string quoted(std::string_view path) { return "path `" + std::string(path) + "`"; }

}  // namespace

bool is_absolute_path(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize_path(std::string_view path) {
  const bool absolute = is_absolute_path(path);
  std::vector<std::string_view> kept;
  for (auto part : split_components(path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);
      }  // "/.." is "/"
      continue;
    }
    kept.push_back(part);
  }
  // Answered before the text is built: assigning "." to the built text afterwards makes
  // GCC 12 at -O3 report a -Wrestrict overlap that cannot happen.
  if (kept.empty()) return absolute ? "/" : ".";
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  return out;
}

std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize_path(joined);
}

std::string resolve_paths(std::string_view cwd, const std::vector<std::string>& parts) {
  std::string joined(cwd);
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (is_absolute_path(part)) {
      joined = part;
    } else {
      joined += '/';
      joined += part;
    }
  }
  return normalize_path(joined);
}

Result<std::string> path_basename(std::string_view path, std::optional<std::string_view> ext) {
  auto trimmed = strip_trailing_separators(path);
  auto slash = trimmed.rfind('/');
  auto name = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    return Error{quoted(path) + " has no file name"};
  }
  if (ext && !ext->empty() && name.size() > ext->size() && name.ends_with(*ext)) {
    name.remove_suffix(ext->size());
  }
  return std::string(name);
}

Result<std::string> path_dirname(std::string_view path) {
  auto trimmed = strip_trailing_separators(path);
  if (trimmed.empty() || trimmed == "/") return Error{quoted(path) + " has no parent directory"};
  auto slash = trimmed.rfind('/');
  if (slash == std::string_view::npos) return std::string(".");
  auto parent = strip_trailing_separators(trimmed.substr(0, slash));
  if (parent.empty()) return std::string("/");
  // "a//b": the separators before the last component are one separator.
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  return std::string(parent);
}

Result<std::string> path_extname(std::string_view path) {
  auto name = path_basename(path, std::nullopt);
  if (!name.ok()) return name;
  const auto& text = name.value();
  auto dot = text.rfind('.');
  // A leading dot names a hidden file, not an extension.
  if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) {
    return Error{quoted(path) + " has no extension"};
  }
  return text.substr(dot + 1);
}

namespace {

constexpr std::array<std::pair<BaseDirectory, std::string_view>, 23> kBaseNames{{
    {BaseDirectory::Audio, "Audio"},
    {BaseDirectory::Cache, "Cache"},
    {BaseDirectory::Config, "Config"},
    {BaseDirectory::Data, "Data"},
    {BaseDirectory::LocalData, "LocalData"},
    {BaseDirectory::Document, "Document"},
    {BaseDirectory::Download, "Download"},
    {BaseDirectory::Picture, "Picture"},
    {BaseDirectory::Public, "Public"},
    {BaseDirectory::Video, "Video"},
    {BaseDirectory::Resource, "Resource"},
    {BaseDirectory::Temp, "Temp"},
    {BaseDirectory::AppConfig, "AppConfig"},
    {BaseDirectory::AppData, "AppData"},
    {BaseDirectory::AppLocalData, "AppLocalData"},
    {BaseDirectory::AppCache, "AppCache"},
    {BaseDirectory::AppLog, "AppLog"},
    {BaseDirectory::Desktop, "Desktop"},
    {BaseDirectory::Executable, "Executable"},
    {BaseDirectory::Font, "Font"},
    {BaseDirectory::Home, "Home"},
    {BaseDirectory::Runtime, "Runtime"},
    {BaseDirectory::Template, "Template"},
}};

std::optional<std::string> env_value(const DirEnv& env, const char* name) {
  auto value = env.getenv(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// An XDG base variable counts only when it holds an absolute path.
std::optional<std::string> xdg_value(const DirEnv& env, const char* name) {
  auto value = env_value(env, name);
  if (!value || !is_absolute_path(*value)) return std::nullopt;
  return value;
}

Result<std::string> home_dir(const DirEnv& env) {
  if (auto home = env_value(env, "HOME")) return *home;
  if (!env.home_fallback.empty()) return env.home_fallback;
  return Error{"the Home directory is not known on this system"};
}

Result<std::string> xdg_dir(const DirEnv& env, const char* variable, std::string_view fallback) {
  if (auto value = xdg_value(env, variable)) return normalize_path(*value);
  auto home = home_dir(env);
  if (!home.ok()) return home;
  return join_paths({home.value(), std::string(fallback)});
}

// The user directories of xdg-user-dirs: lines XDG_<NAME>_DIR="$HOME/..." or "/...".
std::optional<std::string> user_dir(const DirEnv& env, std::string_view key) {
  auto config = xdg_dir(env, "XDG_CONFIG_HOME", ".config");
  auto home = home_dir(env);
  if (!config.ok() || !home.ok()) return std::nullopt;
  std::ifstream file(config.value() + "/user-dirs.dirs");
  std::string line;
  std::optional<std::string> found;
  const std::string prefix = "XDG_" + std::string(key) + "_DIR=\"";
  while (std::getline(file, line)) {
    if (!line.starts_with(prefix) || !line.ends_with('"')) continue;
    std::string_view value(line);
    value = value.substr(prefix.size(), value.size() - prefix.size() - 1);
    if (value.starts_with("$HOME")) {
      auto rest = value.substr(5);
      if (!rest.empty() && rest.front() != '/') continue;
      found = normalize_path(home.value() + std::string(rest));
    } else if (is_absolute_path(value)) {
      found = normalize_path(value);
    }
  }
  // A user directory set to the home directory itself means "disabled".
  if (found && *found == normalize_path(home.value())) return std::nullopt;
  return found;
}

Result<std::string> unknown(BaseDirectory directory) {
  return Error{"the " + std::string(base_directory_name(directory)) +
               " directory is not known on this system"};
}

Result<std::string> special_dir(const DirEnv& env, BaseDirectory directory, std::string_view key) {
  if (auto dir = user_dir(env, key)) return *dir;
  return unknown(directory);
}

Result<std::string> app_dir(Result<std::string> base, const DirEnv& env,
                            std::string_view sub = {}) {
  if (!base.ok()) return base;
  if (env.identifier.empty()) return Error{"the application has no identifier"};
  return join_paths({base.value(), env.identifier, std::string(sub)});
}

}  // namespace

std::optional<BaseDirectory> base_directory_from_number(long long number) {
  for (const auto& [directory, name] : kBaseNames) {
    if (static_cast<long long>(directory) == number) return directory;
  }
  return std::nullopt;
}

std::optional<BaseDirectory> base_directory_from_name(std::string_view name) {
  for (const auto& [directory, known] : kBaseNames) {
    if (known == name) return directory;
  }
  return std::nullopt;
}

std::string_view base_directory_name(BaseDirectory directory) {
  for (const auto& [known, name] : kBaseNames) {
    if (known == directory) return name;
  }
  return "unknown";
}

DirEnv process_dir_env(std::string identifier) {
  DirEnv env;
  env.getenv = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    env.home_fallback = entry->pw_dir;
  }
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) env.executable_dir = exe.parent_path().string();
  env.identifier = std::move(identifier);
  return env;
}

Result<std::string> resolve_base_directory(BaseDirectory directory, const DirEnv& env) {
  switch (directory) {
    case BaseDirectory::Home:
      return home_dir(env);
    case BaseDirectory::Data:
    case BaseDirectory::LocalData:
      return xdg_dir(env, "XDG_DATA_HOME", ".local/share");
    case BaseDirectory::Config:
      return xdg_dir(env, "XDG_CONFIG_HOME", ".config");
    case BaseDirectory::Cache:
      return xdg_dir(env, "XDG_CACHE_HOME", ".cache");
    case BaseDirectory::Executable:
      return xdg_dir(env, "XDG_BIN_HOME", ".local/bin");
    case BaseDirectory::Font: {
      auto data = xdg_dir(env, "XDG_DATA_HOME", ".local/share");
      if (!data.ok()) return data;
      return join_paths({data.value(), "fonts"});
    }
    case BaseDirectory::Runtime:
      if (auto runtime = xdg_value(env, "XDG_RUNTIME_DIR")) return normalize_path(*runtime);
      return unknown(directory);
    case BaseDirectory::Temp:
      if (auto tmp = env_value(env, "TMPDIR")) return normalize_path(*tmp);
      return std::string("/tmp");
    case BaseDirectory::Resource:
      if (env.executable_dir.empty()) return unknown(directory);
      return env.executable_dir;
    case BaseDirectory::AppConfig:
      return app_dir(xdg_dir(env, "XDG_CONFIG_HOME", ".config"), env);
    case BaseDirectory::AppData:
    case BaseDirectory::AppLocalData:
      return app_dir(xdg_dir(env, "XDG_DATA_HOME", ".local/share"), env);
    case BaseDirectory::AppCache:
      return app_dir(xdg_dir(env, "XDG_CACHE_HOME", ".cache"), env);
    case BaseDirectory::AppLog:
      return app_dir(xdg_dir(env, "XDG_DATA_HOME", ".local/share"), env, "logs");
    case BaseDirectory::Desktop:
      if (auto dir = user_dir(env, "DESKTOP")) return *dir;
      {
        auto home = home_dir(env);
        if (!home.ok()) return home;
        return join_paths({home.value(), "Desktop"});
      }
    case BaseDirectory::Audio:
      return special_dir(env, directory, "MUSIC");
    case BaseDirectory::Document:
      return special_dir(env, directory, "DOCUMENTS");
    case BaseDirectory::Download:
      return special_dir(env, directory, "DOWNLOAD");
    case BaseDirectory::Picture:
      return special_dir(env, directory, "PICTURES");
    case BaseDirectory::Public:
      return special_dir(env, directory, "PUBLICSHARE");
    case BaseDirectory::Video:
      return special_dir(env, directory, "VIDEOS");
    case BaseDirectory::Template:
      return special_dir(env, directory, "TEMPLATES");
  }
  return unknown(directory);
}

}  // namespace ostel::fw::plugins

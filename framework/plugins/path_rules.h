// The path plugin's rules as pure functions: lexical path operations on POSIX paths and
// the per-user base directories. No GTK; the environment comes in through DirEnv.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.h"

namespace ostel::fw::plugins {

// "." and ".." resolved lexically, repeated and trailing separators dropped; "" -> ".".
std::string normalize_path(std::string_view path);
// The parts one after another (an absolute part does not restart), then normalized.
std::string join_paths(const std::vector<std::string>& parts);
// Like a sequence of "cd": an absolute part restarts from it; relative to cwd first.
std::string resolve_paths(std::string_view cwd, const std::vector<std::string>& parts);
bool is_absolute_path(std::string_view path);
// The last component; ext, when given and a proper suffix of it, is cut off.
Result<std::string> path_basename(std::string_view path, std::optional<std::string_view> ext);
Result<std::string> path_dirname(std::string_view path);
// The extension of the last component, without its dot.
Result<std::string> path_extname(std::string_view path);

// Base directories a page can name, by number or by name.
enum class BaseDirectory {
  Audio = 1,
  Cache,
  Config,
  Data,
  LocalData,
  Document,
  Download,
  Picture,
  Public,
  Video,
  Resource,
  Temp,
  AppConfig,
  AppData,
  AppLocalData,
  AppCache,
  AppLog,
  Desktop,
  Executable,
  Font,
  Home,
  Runtime,
  Template,
};

std::optional<BaseDirectory> base_directory_from_number(long long number);
std::optional<BaseDirectory> base_directory_from_name(std::string_view name);
std::string_view base_directory_name(BaseDirectory directory);

// What the base directories are computed from; read afresh at every use.
struct DirEnv {
  std::function<std::optional<std::string>(const char*)> getenv;  // nothing when unset
  std::string home_fallback;   // the account's home directory, when HOME is unset or empty
  std::string executable_dir;  // the running program's directory, "" when unknown
  std::string identifier;      // names the application's own directories
};

// The process's own environment and executable.
DirEnv process_dir_env(std::string identifier);

Result<std::string> resolve_base_directory(BaseDirectory directory, const DirEnv& env);

}  // namespace ostel::fw::plugins

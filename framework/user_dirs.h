// The per-user directories of an application, named after its identifier.
#pragma once

#include <string>

namespace ostel::fw {

// XDG_DATA_HOME (when set to an absolute path) or ~/.local/share, joined with identifier.
std::string app_data_dir(const std::string& identifier);
// XDG_CACHE_HOME (when set to an absolute path) or ~/.cache, joined with identifier.
std::string app_cache_dir(const std::string& identifier);

}  // namespace ostel::fw

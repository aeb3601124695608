// Small file operations of the sign-in files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ostel::signin {

// Creates dir and its missing parents with mode 0777 before the umask; an existing
// directory is fine. Returns the OS error text on failure.
std::optional<std::string> create_dir_all(const std::filesystem::path& dir);

// The whole content of a file; none when it cannot be opened or read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace ostel::signin

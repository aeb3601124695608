// Small file operations of the sign-in files.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ostel::signin {

// Creates dir with `mode` and its missing parents with mode 0777, both before the umask; an
// existing directory is fine. Returns the OS error text on failure.
std::optional<std::string> create_dir_all(const std::filesystem::path& dir, mode_t mode);

// The whole content of a file; none when it cannot be opened or read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// The content of the regular file `name` in the directory dir_fd, read without following a
// symbolic link and without blocking; none when it is anything else, cannot be read or
// holds more than max_bytes.
std::optional<std::string> read_small_regular_file_at(int dir_fd, const char* name,
                                                      size_t max_bytes);

// Replaces the file `name` in dir_fd by a new file (mode before the umask) holding content:
// written under a temporary name in the same directory and renamed over it, so that a
// reader sees the old content or the new one, never a part. False on any error.
bool replace_file_at(int dir_fd, const char* name, std::string_view content, mode_t mode);

}  // namespace ostel::signin

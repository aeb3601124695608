// Where the platform's desktop apps of one user keep their shared sign-in files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace ostel::signin {

// Low 32 bits of the 64-bit FNV-1a hash, which other apps use to name the directory.
uint32_t signin_dir_hash(std::string_view bytes);

// The sign-in directory, computed afresh from the environment; creates nothing.
std::filesystem::path signin_dir();

}  // namespace ostel::signin

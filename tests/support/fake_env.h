// Test helpers: an injected environment, and a guard that restores the process environment.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "src/common/environment.h"

namespace ostel::shell::test_env {

using EnvMap = std::map<std::string, std::string>;

inline EnvLookup fake_env(EnvMap vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    const auto found = vars.find(name);
    if (found == vars.end()) {
      return std::nullopt;
    }
    return found->second;
  };
}

// Clears the named variables for one test and puts the old values back afterwards.
class ScopedProcessEnv {
 public:
  explicit ScopedProcessEnv(std::vector<std::string> names) {
    for (auto& name : names) {
      const char* value = std::getenv(name.c_str());
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
      unsetenv(name.c_str());
    }
  }
  ~ScopedProcessEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  ScopedProcessEnv(const ScopedProcessEnv&) = delete;
  ScopedProcessEnv& operator=(const ScopedProcessEnv&) = delete;

 private:
  struct Saved {
    std::string name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved_;
};

inline const std::vector<std::string> kLocaleVariables = {"LANGUAGE", "LC_ALL", "LC_MESSAGES",
                                                          "LANG"};

}  // namespace ostel::shell::test_env

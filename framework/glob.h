// Window-label patterns: "*" is any run of characters (the empty run included); every
// other character stands for itself, compared byte for byte.
#pragma once

#include <string>
#include <string_view>

namespace ostel::fw {

class GlobPattern {
 public:
  explicit GlobPattern(std::string pattern);
  bool matches(std::string_view text) const;
  const std::string& source() const { return pattern_; }

 private:
  std::string pattern_;
};

}  // namespace ostel::fw

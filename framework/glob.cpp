#include "framework/glob.h"

#include <utility>

namespace ostel::fw {

GlobPattern::GlobPattern(std::string pattern) : pattern_(std::move(pattern)) {}

// Greedy matching with one backtrack point: on a mismatch the last "*" takes one more
// character. Linear in practice and never recursive.
bool GlobPattern::matches(std::string_view text) const {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string::npos;
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern_.size() && pattern_[p] == '*') {
      star = p++;
      star_text = t;
    } else if (p < pattern_.size() && pattern_[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern_.size() && pattern_[p] == '*') ++p;
  return p == pattern_.size();
}

}  // namespace ostel::fw

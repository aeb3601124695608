#include "wpt_json.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ostel::test {
namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The surrogate escaped at text[i] ("\\uXXXX"): 1 high, 2 low, 0 none.
int surrogate_at(const std::string& text, std::size_t i) {
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    if (!is_hex(text[k])) return 0;
  }
  const unsigned long v = std::stoul(text.substr(i + 2, 4), nullptr, 16);
  if (v >= 0xD800 && v <= 0xDBFF) return 1;
  if (v >= 0xDC00 && v <= 0xDFFF) return 2;
  return 0;
}

// The web's URL and URLPattern constructors take USVStrings, which turn each lone surrogate
// into U+FFFD; so does this, before parsing.
std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    const int kind = surrogate_at(text, i);
    if (kind == 1 && surrogate_at(text, i + 6) == 2) {
      out.append(text, i, 12);
      i += 11;
    } else if (kind != 0) {
      out += "\\ufffd";
      i += 5;
    } else {
      out.append(text, i, 2);  // any other escape, "\\\\" included
      ++i;
    }
  }
  return out;
}

}  // namespace

nlohmann::json read_wpt_json(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::abort();
  }
  std::ostringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(replace_lone_surrogates(text.str()));
}

}  // namespace ostel::test

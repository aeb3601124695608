#include "wpt_data.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace url_test {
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

// IdnaTestV2.json holds lone surrogates ("\\ud900"), which are no UTF-8. The web's URL
// constructor takes a USVString, which turns each into U+FFFD; so does this, before parsing.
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

const nlohmann::json& wpt_data(const std::string& name) {
  static std::map<std::string, nlohmann::json> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  const std::string path = std::string(OSTEL_URL_TEST_DATA_DIR) + "/" + name;
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::abort();
  }
  std::ostringstream text;
  text << in.rdbuf();
  return cache.emplace(name, nlohmann::json::parse(replace_lone_surrogates(text.str())))
      .first->second;
}

std::string quoted(const std::string& text) { return nlohmann::json(text).dump(); }

}  // namespace url_test

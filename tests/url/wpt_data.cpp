/*
 * Parses each data file on first use and keeps it for the later tests of the same binary.
 */
#include "wpt_data.h"

#include <map>

#include "wpt_json.h"

namespace url_test {

const nlohmann::json& wpt_data(const std::string& name) {
  // Map nodes never move, so references already handed out stay valid when another file is added.
  static std::map<std::string, nlohmann::json> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  return cache
      .emplace(name, ostel::test::read_wpt_json(std::string(OSTEL_URL_TEST_DATA_DIR) + "/" + name))
      .first->second;
}

std::string quoted(const std::string& text) { return nlohmann::json(text).dump(); }

}  // namespace url_test

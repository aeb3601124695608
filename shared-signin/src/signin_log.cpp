#include "shared-signin/src/signin_log.h"

#include <cstdio>
#include <string>

namespace ostel::signin {

void signin_log(std::string_view message) {
  std::string line = "[ostel-signin] ";
  line += message;
  line += '\n';
  // One write, so that lines of several threads do not interleave.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace ostel::signin

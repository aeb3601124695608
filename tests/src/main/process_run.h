// Running a program as a real process and collecting what it wrote.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ostel::signin::testing {

struct ProcessRun {
  std::string out;
  std::string err;
  int status = -1;
};

// Runs program with the given argv (argv[0] included) and extra environment.
ProcessRun run(const std::string& program, const std::vector<std::string>& argv,
               const std::vector<std::pair<std::string, std::string>>& env);

}  // namespace ostel::signin::testing

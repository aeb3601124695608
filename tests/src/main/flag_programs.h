// The programs that run the maintenance flags in the tests: the glue's own driver, and the
// shell's real executable when this tree builds it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef FLAG_DRIVER
#error "FLAG_DRIVER must be the path of the flag driver"
#endif

namespace ostel::signin::testing {

inline std::vector<std::string> flag_programs() {
  std::vector<std::string> list = {FLAG_DRIVER};
#ifdef SHELL_EXECUTABLE
  list.emplace_back(SHELL_EXECUTABLE);
#endif
  return list;
}

inline std::string flag_program_name(const ::testing::TestParamInfo<std::string>& info) {
  return info.param == FLAG_DRIVER ? "driver" : "shell";
}

}  // namespace ostel::signin::testing

// Stands in for the shell's entry when no shell is built: runs the maintenance-flag glue
// exactly as the entry does, and reports when it returned (no flag present).
#include "src/main/maintenance_flags.h"

#include <cstdio>

int main(int argc, char** argv) {
  ostel::shell::run_maintenance_flags(std::vector<std::string>(argv, argv + argc));
  std::fputs("flag driver: no maintenance flag\n", stdout);
  return 42;
}

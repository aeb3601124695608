/*
 * Searches the arguments for a maintenance flag and runs the one found; shell_main calls this
 * before it creates the application.
 */
#include "src/main/maintenance_flags.h"

#include "shared-signin/src/signout.h"

#include <algorithm>

namespace ostel::shell {

MaintenanceFlag find_maintenance_flag(const std::vector<std::string>& args) {
  const auto present = [&args](const char* flag) {
    // Compares contents, not pointers, since each element is a std::string.
    return std::find(args.begin(), args.end(), flag) != args.end();
  };
  // Tested first, so argument order does not matter when both flags are given.
  if (present(signin::kSigninStateFlag)) return MaintenanceFlag::signin_state;
  if (present(signin::kSignoutFlag)) return MaintenanceFlag::signout;
  return MaintenanceFlag::none;
}

void run_maintenance_flags(const std::vector<std::string>& args) {
  switch (find_maintenance_flag(args)) {
    case MaintenanceFlag::signin_state:
      signin::signin_state_flag();
    case MaintenanceFlag::signout:
      signin::signout_flag();
    case MaintenanceFlag::none:
      return;
  }
}

}  // namespace ostel::shell

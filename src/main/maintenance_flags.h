// The maintenance flags of the command line, checked before any GTK or WebKit set-up.
#pragma once

#include <string>
#include <vector>

namespace ostel::shell {

enum class MaintenanceFlag { none, signin_state, signout };

// The flag to run for the whole command line, the program name included: only an argument
// equal to a flag counts, and the state flag wins over the sign-out flag.
MaintenanceFlag find_maintenance_flag(const std::vector<std::string>& args);

// Returns when no flag is present; otherwise runs the flag and ends the process.
void run_maintenance_flags(const std::vector<std::string>& args);

}  // namespace ostel::shell

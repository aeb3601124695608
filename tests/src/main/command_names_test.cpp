#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "app-context/access_tables.h"
#include "src/main/command_table.h"

namespace {

using ostel::app_context::kShellCommands;
using ostel::shell::kCommandNames;
using ostel::shell::visit_command;

// The access tables and the command table name the shell's commands apart: every row needs
// a grant, or the access check refuses it before the dispatcher sees it, and of the granted
// names exactly the three without a handler are left to the framework's not-found answer.
TEST(CommandNames, EveryRowIsGrantedAndOnlyTheThreeWithoutAHandlerAreNotDispatched) {
  for (std::string_view name : kCommandNames) {
    EXPECT_NE(std::find(kShellCommands.begin(), kShellCommands.end(), name), kShellCommands.end())
        << name << " has a row but no grant";
  }
  std::vector<std::string_view> not_dispatched;
  for (std::string_view name : kShellCommands) {
    if (!visit_command(name, [](const auto&) {})) not_dispatched.push_back(name);
  }
  EXPECT_EQ(not_dispatched, (std::vector<std::string_view>{"zuvi_devtools", "zuvi_private_window",
                                                           "zuvi_set_options"}));
  EXPECT_EQ(kShellCommands.size(), 20u);
  EXPECT_EQ(kCommandNames.size(), 17u);
}

}  // namespace

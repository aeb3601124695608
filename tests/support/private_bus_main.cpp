// The main of every test binary that needs a Secret Service: it runs itself again on a
// private session bus first, so its keyrings are its own.
#include <gtest/gtest.h>

#include "tests/support/private_keyring.h"

int main(int argc, char** argv) {
  ostel::signin::testing::reexec_on_private_bus(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

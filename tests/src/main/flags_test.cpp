// The two maintenance flags, run as real processes.
#include "shared-signin/src/credential_store.h"
#include "shared-signin/src/device_lock.h"
#include "shared-signin/src/signed_out_marker.h"
#include "tests/src/main/flag_programs.h"
#include "tests/src/main/process_run.h"
#include "tests/support/private_keyring.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ostel::signin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::items_matching;
using testing::PrivateKeyring;
using testing::ProcessRun;
using testing::run;

// The shell's real executable when it is built, and the glue's own driver.
const std::map<std::string, std::string> slot_attributes = {
    {"service", "org.ostel.desktop.signin"}, {"username", "shared"}, {"target", "default"}};

// The parameter is the path of the program under test. Each test gets a fresh temporary root,
// which TearDown removes again, so no sign-in file is carried from one test to the next.
class MaintenanceFlags : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ostel-flags-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    // The directory is only named here, not created: StateFlagReportsTheStoredRecord later checks
    // that it still doesn't exist.
    dir = root / "signin";
  }
  void TearDown() override { fs::remove_all(root); }

  // Callers pass only what follows the program name, which goes in front as argv[0].
  // OSTEL_SIGNIN_DIR is appended last and run() sets the variables in order with overwriting, so
  // the test's own directory wins over an entry of the same name in env.
  ProcessRun flag(std::vector<std::string> args,
                  std::vector<std::pair<std::string, std::string>> env = {}) {
    args.insert(args.begin(), GetParam());
    env.emplace_back("OSTEL_SIGNIN_DIR", dir.string());
    return run(GetParam(), args, env);
  }

  // A failed ASSERT leaves only this helper, not the calling test, so the test would go on without
  // a record.
  static void store_valid_record() {
    const auto record = shared_record_new("user_1", "refresh-token-0123456789");
    ASSERT_TRUE(store_shared_record(signin_credential_slot(), shared_record_to_json(*record)));
  }

  fs::path root;
  fs::path dir;
};

// The keyring is a member, so it is built with the fixture, before SetUp, and destroyed after
// TearDown. Each test and each program therefore starts with a new one.
class WithKeyring : public MaintenanceFlags {
 protected:
  PrivateKeyring keyring{PrivateKeyring::Mode::with_default_collection};
};

// Here the store calls themselves fail, which is a different case from a store that works and
// holds no record.
class WithoutDefaultCollection : public MaintenanceFlags {
 protected:
  PrivateKeyring keyring{PrivateKeyring::Mode::without_default_collection};
};

TEST_P(WithKeyring, StateFlagReportsTheStoredRecord) {
  const ProcessRun none = flag({"--ostel-signin-state"});
  EXPECT_EQ(none.out, "shared sign-in: signed out\n");
  EXPECT_EQ(none.err, "");
  EXPECT_EQ(none.status, 0);

  // The store takes this text as it is, so the refusal has to come from the reading side: a record
  // without a refresh token counts as signed out, not as an error, and the status stays 0.
  ASSERT_TRUE(store_shared_record(signin_credential_slot(), R"({"v":1,"user_id":"a.b"})"));
  const ProcessRun invalid = flag({"--ostel-signin-state"});
  EXPECT_EQ(invalid.out, "shared sign-in: signed out\n");
  EXPECT_EQ(invalid.status, 0);

  store_valid_record();
  // The variable is set to 0 and the answer is still "signed in", so this setting must not
  // influence the state flag. The sign-out test passes it for the same reason.
  const ProcessRun stored = flag({"--ostel-signin-state"}, {{"OSTEL_SHARED_SIGNIN", "0"}});
  EXPECT_EQ(stored.out, "shared sign-in: signed in\n");
  EXPECT_EQ(stored.err, "");
  EXPECT_EQ(stored.status, 0);
  EXPECT_FALSE(fs::exists(dir));  // the state flag touches no sign-in file
}

TEST_P(WithKeyring, SignoutFlagRemovesTheRecordEvenWithTheServerUnreachable) {
  store_valid_record();
  // signin_origin of this build cannot be reached from the test's network.
  const ProcessRun removed = flag({"--ostel-signout"}, {{"OSTEL_SHARED_SIGNIN", "0"}});
  EXPECT_EQ(removed.out, "shared sign-in: signed out (record removed)\n");
  EXPECT_EQ(removed.err, "");
  EXPECT_EQ(removed.status, 0);
  EXPECT_TRUE(items_matching(slot_attributes).empty());
  // Kept for the comparison after the second run. A directory without a marker reads as 0, so a
  // value above 0 shows that this sign-out wrote one.
  const int64_t first = read_signed_out_at(dir);
  EXPECT_GT(first, 0);
  EXPECT_FALSE(fs::exists(dir / "device.lock"));

  const ProcessRun again = flag({"--ostel-signout"});
  EXPECT_EQ(again.out, "shared sign-in: signed out (no record)\n");
  EXPECT_EQ(again.status, 0);
  // The stamp must grow strictly even when there was no record left to remove, so each successful
  // sign-out can be told from the one before.
  EXPECT_GT(read_signed_out_at(dir), first);
}

TEST_P(WithKeyring, SignoutFlagIsBusyWhileAnotherHoldsTheLock) {
  store_valid_record();
  // The test process holds the lock until the end of the scope, so the child started below finds
  // it taken. A wait of 0 ms is enough, since nobody else uses this fresh directory.
  auto held = acquire_device_lock(dir, 0ms);
  ASSERT_TRUE(held);
  const ProcessRun busy = flag({"--ostel-signout"});
  EXPECT_EQ(busy.out, "");
  EXPECT_EQ(busy.err, "shared sign-in: sign-out failed (busy)\n");
  EXPECT_EQ(busy.status, 2);
  // A sign-out that ends as busy must change nothing: the record is still in the keyring and no
  // marker was written.
  EXPECT_EQ(items_matching(slot_attributes).size(), 1u);
  EXPECT_EQ(read_signed_out_at(dir), 0);
}

TEST_P(WithKeyring, StateFlagWinsAndFlagsAreWholeArguments) {
  store_valid_record();
  // The sign-out flag stands before the state flag, so the order of the arguments doesn't decide.
  // The record that is still there afterwards proves that no sign-out ran as well.
  const ProcessRun both = flag({"x", "--ostel-signout", "--ostel-signin-state"});
  EXPECT_EQ(both.out, "shared sign-in: signed in\n");
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(items_matching(slot_attributes).size(), 1u);

  // The program name counts as an argument.
  const ProcessRun as_name =
      run(GetParam(), {"--ostel-signin-state"}, {{"OSTEL_SIGNIN_DIR", dir.string()}});
  // Here argv holds the flag alone, as argv[0]. The program still starts because execv gets its
  // path separately.
  EXPECT_EQ(as_name.out, "shared sign-in: signed in\n");
  EXPECT_EQ(as_name.status, 0);
}

// The same store failure has two outcomes: the state flag answers "signed out" with status 0,
// while sign-out reports the failure with status 2 and leaves no marker, as nothing was signed
// out.
TEST_P(WithoutDefaultCollection, StoreErrorsAreSignedOutForStateAndNoVaultForSignout) {
  const ProcessRun state = flag({"--ostel-signin-state"});
  EXPECT_EQ(state.out, "shared sign-in: signed out\n");
  EXPECT_EQ(state.status, 0);
  const ProcessRun signout = flag({"--ostel-signout"});
  EXPECT_EQ(signout.out, "");
  EXPECT_EQ(signout.err, "shared sign-in: sign-out failed (no-vault)\n");
  EXPECT_EQ(signout.status, 2);
  EXPECT_EQ(read_signed_out_at(dir), 0);
}

// Every TEST_P of the fixture runs once per program, with "driver" or "shell" as the last part of
// the test's name.
INSTANTIATE_TEST_SUITE_P(Programs, WithKeyring, ::testing::ValuesIn(testing::flag_programs()),
                         testing::flag_program_name);
INSTANTIATE_TEST_SUITE_P(Programs, WithoutDefaultCollection,
                         ::testing::ValuesIn(testing::flag_programs()), testing::flag_program_name);

// Near misses are not flags: the glue returns to the entry. Only the driver can show that
// without starting a window.
TEST(MaintenanceFlagGlue, NearMissesAreNotFlags) {
  for (const char* arg : {"--ostel-signout=1", "--OSTEL-SIGNOUT", "--ostel-signout ",
                          "-ostel-signout", "--ostel-signin-state=yes", "ostel-signin-state"}) {
    const ProcessRun r =
        run(FLAG_DRIVER, {FLAG_DRIVER, arg}, {{"OSTEL_SIGNIN_DIR", "/nonexistent/x"}});
    EXPECT_EQ(r.out, "flag driver: no maintenance flag\n") << arg;
    // 42 is the driver's own return value after the glue came back. It differs from the 0 and 2 of
    // a handled flag and from the 127 that run() gives when the program can't be executed.
    EXPECT_EQ(r.status, 42) << arg;
  }
}

}  // namespace
}  // namespace ostel::signin

// The two maintenance flags, run as real processes.
#include "shared-signin/src/credential_store.h"
#include "shared-signin/src/device_lock.h"
#include "shared-signin/src/signed_out_marker.h"
#include "tests/signin/private_keyring.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace ostel::signin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::items_matching;
using testing::PrivateKeyring;

// Starts the flag driver, and the shell when it is built, as child processes and checks their
// output, exit status and effect on the keyring and the sign-in directory. run collects both
// output streams and the status; flag calls it with the program under test and the test's own
// directory. The test process plants records, holds the lock and reads the marker through the
// library itself, so it must look at the same slot and directory as the child. The child inherits
// the environment, and run only adds to it or overrides it.
struct ProcessRun {
  std::string out;
  std::string err;
  int status = -1;
};

// Runs program with the given argv (argv[0] included) and extra environment.
ProcessRun run(const std::string& program, const std::vector<std::string>& argv,
               const std::vector<std::pair<std::string, std::string>>& env) {
  int out[2];
  int err[2];
  // The status stays -1 here, which no finished child can give.
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child drops its copies of the read ends and of the doubled write ends, so that it keeps
    // just its standard streams.
    close(out[0]);
    close(err[0]);
    close(out[1]);
    close(err[1]);
    // Done after the fork, so the test process keeps its own environment.
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The program path and argv[0] are separate, which lets a test start a program under another
    // name. execv returns only on failure.
    execv(program.c_str(), args.data());
    // _exit skips the exit handlers and buffered output inherited from the test process. 127 is
    // the shell's status for a command that cannot be run.
    _exit(127);
  }
  // The parent must close its write ends, or the reads below would never reach the end of the
  // stream.
  close(out[1]);
  close(err[1]);
  ProcessRun result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_fds = 2;
  // Both pipes are read in one loop, because a child that filled one while the parent waited on
  // the other would block for good.
  while (open_fds > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // poll skips a negative descriptor, so a finished stream drops out while the other is still
      // read. A hang-up also sets revents, and the read then returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
        continue;
      }
      (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal gets 128 plus the signal number, so signal 9 gives 137 and cannot
  // pass for an ordinary 0 or 2.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// The shell's real executable when it is built, and the glue's own driver.
std::vector<std::string> programs() {
  std::vector<std::string> list = {FLAG_DRIVER};
#ifdef SHELL_EXECUTABLE
  list.emplace_back(SHELL_EXECUTABLE);
#endif
  return list;
}

// Must match the slot the programs use; otherwise the checks for an empty result would pass
// whatever was stored.
const std::map<std::string, std::string> slot_attributes = {
    {"service", "org.ostel.desktop.signin"}, {"username", "shared"}, {"target", "default"}};

// The parameter is the path of the program to run, so each test body runs once per program. The
// keyring is left to the two derived fixtures, which differ only in its mode.
class MaintenanceFlags : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ostel-flags-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    // Named but not created, so a test can tell whether a flag touched it.
    dir = root / "signin";
  }
  void TearDown() override { fs::remove_all(root); }

  ProcessRun flag(std::vector<std::string> args,
                  std::vector<std::pair<std::string, std::string>> env = {}) {
    args.insert(args.begin(), GetParam());
    // Added last, and run sets the variables in order, so this directory wins over one in the
    // caller's list. Both parameters are copies, so the caller's lists stay as they were.
    env.emplace_back("OSTEL_SIGNIN_DIR", dir.string());
    return run(GetParam(), args, env);
  }

  static void store_valid_record() {
    const auto record = shared_record_new("user_1", "refresh-token-0123456789");
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(store_shared_record(signin_credential_slot(), shared_record_to_json(*record)));
  }

  fs::path root;
  fs::path dir;
};

class WithKeyring : public MaintenanceFlags {
 protected:
  PrivateKeyring keyring{PrivateKeyring::Mode::with_default_collection};
};

class WithoutDefaultCollection : public MaintenanceFlags {
 protected:
  PrivateKeyring keyring{PrivateKeyring::Mode::without_default_collection};
};

TEST_P(WithKeyring, StateFlagReportsTheStoredRecord) {
  const ProcessRun none = flag({"--ostel-signin-state"});
  EXPECT_EQ(none.out, "shared sign-in: signed out\n");
  EXPECT_EQ(none.err, "");
  EXPECT_EQ(none.status, 0);

  // This item has an id with a dot and no token, so it is no valid record and must read as signed
  // out.
  ASSERT_TRUE(store_shared_record(signin_credential_slot(), R"({"v":1,"user_id":"a.b"})"));
  const ProcessRun invalid = flag({"--ostel-signin-state"});
  EXPECT_EQ(invalid.out, "shared sign-in: signed out\n");
  EXPECT_EQ(invalid.status, 0);

  store_valid_record();
  // The variable is set to 0 to show that it does not change the flag's answer.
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
  const int64_t first = read_signed_out_at(dir);
  EXPECT_GT(first, 0);
  EXPECT_FALSE(fs::exists(dir / "device.lock"));

  const ProcessRun again = flag({"--ostel-signout"});
  EXPECT_EQ(again.out, "shared sign-in: signed out (no record)\n");
  EXPECT_EQ(again.status, 0);
  // Strictly later even if both runs fell in the same millisecond, because the next stamp is at
  // least the previous one plus 1. A sign-out without a record advances it too.
  EXPECT_GT(read_signed_out_at(dir), first);
}

TEST_P(WithKeyring, SignoutFlagIsBusyWhileAnotherHoldsTheLock) {
  store_valid_record();
  // Held by the test process while the child tries, so this shows that the lock works between
  // processes.
  auto held = acquire_device_lock(dir, 0ms);
  ASSERT_TRUE(held);
  const ProcessRun busy = flag({"--ostel-signout"});
  EXPECT_EQ(busy.out, "");
  EXPECT_EQ(busy.err, "shared sign-in: sign-out failed (busy)\n");
  EXPECT_EQ(busy.status, 2);
  EXPECT_EQ(items_matching(slot_attributes).size(), 1u);
  EXPECT_EQ(read_signed_out_at(dir), 0);
}

TEST_P(WithKeyring, StateFlagWinsAndFlagsAreWholeArguments) {
  store_valid_record();
  // The sign-out flag comes first here and still loses; the item left in the keyring shows that it
  // did not run.
  const ProcessRun both = flag({"x", "--ostel-signout", "--ostel-signin-state"});
  EXPECT_EQ(both.out, "shared sign-in: signed in\n");
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(items_matching(slot_attributes).size(), 1u);

  // The program name counts as an argument.
  const ProcessRun as_name =
      run(GetParam(), {"--ostel-signin-state"}, {{"OSTEL_SIGNIN_DIR", dir.string()}});
  EXPECT_EQ(as_name.out, "shared sign-in: signed in\n");
  EXPECT_EQ(as_name.status, 0);
}

// The same store error has two meanings: the state flag answers signed out with status 0, while
// the sign-out must report that it could not do its work and leaves the marker alone.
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

// googletest allows no slashes in a test name, so the path cannot be used itself. programs() lists
// at most these two, which keeps the names unique.
std::string program_name(const ::testing::TestParamInfo<std::string>& info) {
  return info.param == FLAG_DRIVER ? "driver" : "shell";
}

INSTANTIATE_TEST_SUITE_P(Programs, WithKeyring, ::testing::ValuesIn(programs()), program_name);
INSTANTIATE_TEST_SUITE_P(Programs, WithoutDefaultCollection, ::testing::ValuesIn(programs()),
                         program_name);

// Near misses are not flags: the glue returns to the entry. Only the driver can show that
// without starting a window.
TEST(MaintenanceFlagGlue, NearMissesAreNotFlags) {
  // An argument must match in full: a value after =, upper case, a trailing space or a missing
  // dash each make it something else.
  for (const char* arg : {"--ostel-signout=1", "--OSTEL-SIGNOUT", "--ostel-signout ",
                          "-ostel-signout", "--ostel-signin-state=yes", "ostel-signin-state"}) {
    const ProcessRun r =
        run(FLAG_DRIVER, {FLAG_DRIVER, arg}, {{"OSTEL_SIGNIN_DIR", "/nonexistent/x"}});
    EXPECT_EQ(r.out, "flag driver: no maintenance flag\n") << arg;
    // The driver's status when it finds no flag, distinct from the 0 and 2 of the flags and from
    // the 127 of a failed start.
    EXPECT_EQ(r.status, 42) << arg;
  }
}

}  // namespace
}  // namespace ostel::signin

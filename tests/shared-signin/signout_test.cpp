// Sign-out everywhere against a real Secret Service, a real HTTPS server and real files.
#include "shared-signin/src/signout.h"

#include "shared-signin/src/device_lock.h"
#include "shared-signin/src/file_util.h"
#include "shared-signin/src/now_millis.h"
#include "shared-signin/src/signed_out_marker.h"
#include "tests/support/https_test_server.h"
#include "tests/support/private_keyring.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace ostel::signin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::items_matching;
using testing::PrivateKeyring;

// Runs sign_out_everywhere and the marker functions against a keyring, an HTTPS server and a
// temporary directory, then looks at what each of them is left with. The sign-out tests plant an
// item in the slot, call the function once and check its answer, the stored items, the requests
// received and the marker. The marker tests need no keyring and work on the file alone, including
// odd file types and a concurrent writer. These attributes let a test search the keyring itself
// instead of trusting the store's own lookup.
const std::map<std::string, std::string> slot_attributes = {
    {"service", "org.ostel.desktop.signin"}, {"username", "shared"}, {"target", "default"}};

// googletest builds a new fixture for each test, so the keyring and the server, being members,
// exist before SetUp runs and are not shared between tests.
class SignOutEverywhere : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/ostel-signout-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    // The default answer is success; a test that needs another one plans the same path again.
    server.plan("/api/auth/logout", {204, ""});
  }
  void TearDown() override { fs::remove_all(root); }

  // The directory is only named here, not created, so a sign-out starts with no marker and must
  // make the directory itself. The client is given the fixture certificate along with the local
  // server's address.
  SigninContext context() {
    return SigninContext{
        signin_credential_slot(), root / "signin", 3s,
        make_signin_http_client({server.origin(), TEST_FIXTURES "/test-cert.pem"})};
  }

  fs::path root;
  PrivateKeyring keyring{PrivateKeyring::Mode::with_default_collection};
  testing::HttpsTestServer server;
};

TEST_F(SignOutEverywhere, RemovesAStoredRecordAfterTellingTheServer) {
  const auto record = shared_record_new("user_1", "refresh-token-0123456789");
  ASSERT_TRUE(store_shared_record(signin_credential_slot(), shared_record_to_json(*record)));
  auto ctx = context();
  // Taken before the call, so a marker at or after it must have been written by this sign-out.
  const int64_t before = now_millis();
  auto outcome = sign_out_everywhere(ctx);
  ASSERT_TRUE(outcome);
  // Two levels: the outcome says whether the sign-out succeeded, its value whether a valid record
  // was there to remove.
  EXPECT_TRUE(outcome.value());
  EXPECT_TRUE(items_matching(slot_attributes).empty());
  EXPECT_GE(read_signed_out_at(ctx.dir), before);
  EXPECT_FALSE(fs::exists(ctx.dir / "device.lock"));
  const auto seen = server.received();
  // An ASSERT, because the next checks index the first request.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/api/auth/logout");
  EXPECT_EQ(seen[0].body, R"({"everywhere":true,"refreshToken":"refresh-token-0123456789"})");
}

TEST_F(SignOutEverywhere, WithNothingStoredStillAdvancesTheMarker) {
  auto ctx = context();
  fs::create_directories(ctx.dir);
  // 100 seconds ahead, so the clock cannot catch up during the test and the expected stamp is
  // exactly the stored one plus 1.
  const int64_t future = now_millis() + 100000;
  std::ofstream(ctx.dir / "signed-out-at") << future << "\n";
  auto outcome = sign_out_everywhere(ctx);
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome.value());
  EXPECT_EQ(read_signed_out_at(ctx.dir), future + 1);
  // Without a record there is no refresh token to send, so no request is made.
  EXPECT_TRUE(server.received().empty());
}

TEST_F(SignOutEverywhere, DeletesAnInvalidItemWithoutAsking) {
  // The id holds a space and the token is missing, so no record can be read from it. The item is
  // still deleted and the marker still advances, but the answer is false, as if nothing had been
  // stored.
  ASSERT_TRUE(store_shared_record(signin_credential_slot(), R"({"v":1,"user_id":"a b"})"));
  auto ctx = context();
  auto outcome = sign_out_everywhere(ctx);
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome.value());
  EXPECT_TRUE(items_matching(slot_attributes).empty());
  EXPECT_TRUE(server.received().empty());
  EXPECT_GT(read_signed_out_at(ctx.dir), 0);
}

TEST_F(SignOutEverywhere, GoesOnWhenTheServerFails) {
  // Replaces the 204 planned in SetUp. A server error must not keep the device signed in, so the
  // local record goes all the same.
  server.plan("/api/auth/logout", {500, ""});
  const auto record = shared_record_new("user_1", "refresh-token-0123456789");
  ASSERT_TRUE(store_shared_record(signin_credential_slot(), shared_record_to_json(*record)));
  auto ctx = context();
  auto outcome = sign_out_everywhere(ctx);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome.value());
  EXPECT_TRUE(items_matching(slot_attributes).empty());
}

TEST_F(SignOutEverywhere, HeldLockIsBusyAndChangesNothing) {
  const auto record = shared_record_new("user_1", "refresh-token-0123456789");
  ASSERT_TRUE(store_shared_record(signin_credential_slot(), shared_record_to_json(*record)));
  auto ctx = context();
  // The lock lasts as long as this variable, which therefore has to stay alive past the call
  // below.
  auto held = acquire_device_lock(ctx.dir, 0ms);
  ASSERT_TRUE(held);
  auto outcome = sign_out_everywhere(ctx);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(signin_failure_code(outcome.error()), "busy");
  EXPECT_EQ(items_matching(slot_attributes).size(), 1u);
  // 0 is what a missing marker reads as. A busy sign-out must leave no marker, since it has signed
  // nobody out.
  EXPECT_EQ(read_signed_out_at(ctx.dir), 0);
  EXPECT_TRUE(server.received().empty());
}

TEST(SignOutEverywhereWithoutVault, IsNoVaultAndLeavesTheMarker) {
  // The fixture's keyring has a default collection, so this case stands apart and builds its own.
  PrivateKeyring keyring{PrivateKeyring::Mode::without_default_collection};
  char pattern[] = "/tmp/ostel-signout-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = fs::path(pattern) / "signin";
  SigninContext ctx{signin_credential_slot(), dir, 3s,
                    make_signin_http_client({"https://127.0.0.1:1", ""})};
  auto outcome = sign_out_everywhere(ctx);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(signin_failure_code(outcome.error()), "no-vault");
  EXPECT_EQ(read_signed_out_at(dir), 0);
  // The failure path must give the lock back too, or the next sign-out would find it held.
  EXPECT_FALSE(fs::exists(dir / "device.lock"));
  fs::remove_all(pattern);
}

TEST(SignedOutMarkerFile, ReadsAndAdvances) {
  char pattern[] = "/tmp/ostel-marker-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  // Two missing levels, so creating just the last directory would not be enough.
  const fs::path dir = fs::path(pattern) / "a" / "b";
  EXPECT_EQ(read_signed_out_at(dir), 0);
  EXPECT_FALSE(fs::exists(dir));  // reading creates nothing
  const int64_t before = now_millis();
  advance_signed_out_at(dir);  // makes the missing directories
  const int64_t first = read_signed_out_at(dir);
  EXPECT_GE(first, before);
  EXPECT_LE(first, now_millis());
  EXPECT_EQ(read_whole_file(dir / "signed-out-at"), std::to_string(first) + "\n");
  // The largest stamp has no successor, so the next write falls back to the current time and the
  // marker goes down.
  std::ofstream(dir / "signed-out-at") << "9223372036854775807\n";
  advance_signed_out_at(dir);
  EXPECT_GE(read_signed_out_at(dir), before);
  EXPECT_LE(read_signed_out_at(dir), now_millis());
  fs::remove_all(pattern);
}

TEST(SignedOutMarkerFile, ReadsOnlyASmallRegularFileAndNeverBlocks) {
  char pattern[] = "/tmp/ostel-marker-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const fs::path marker = dir / "signed-out-at";
  std::ofstream(dir / "elsewhere") << "42\n";
  struct Case {
    std::string name;
    std::function<void()> plant;
    int64_t value;
  };
  // The size limit is 256 bytes: 253 spaces and the three bytes of "42\n" are still read, one
  // space more gives 0. A link is refused even when its target is a good marker. Opening a FIFO to
  // read would normally wait for a writer, and /dev/zero never ends.
  const std::vector<Case> cases = {
      {"regular file", [&] { std::ofstream(marker) << "42\n"; }, 42},
      {"256 bytes", [&] { std::ofstream(marker) << std::string(253, ' ') << "42\n"; }, 42},
      {"257 bytes", [&] { std::ofstream(marker) << std::string(254, ' ') << "42\n"; }, 0},
      {"link to a marker", [&] { fs::create_symlink(dir / "elsewhere", marker); }, 0},
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", marker); }, 0},
      {"FIFO", [&] { ASSERT_EQ(mkfifo(marker.c_str(), 0600), 0); }, 0},
      {"directory", [&] { fs::create_directory(marker); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes a link itself and not its target, so "elsewhere" outlives the link row.
    fs::remove_all(marker);
    c.plant();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(read_signed_out_at(dir), c.value);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
  }
  fs::remove_all(pattern);
}

TEST(SignedOutMarkerFile, IsReplacedWholeSoReadersNeverSeeAPart) {
  char pattern[] = "/tmp/ostel-marker-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  // The file must exist before the threads start, or the reader would count a missing marker as a
  // partial one.
  advance_signed_out_at(dir);
  std::atomic<bool> writing{true};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) advance_signed_out_at(dir);
    writing = false;
  });
  int reads = 0;
  int partial = 0;
  while (writing) {
    const auto content = read_whole_file(dir / "signed-out-at");
    ++reads;
    // A whole marker has at least one digit and the closing newline, so fewer than two bytes or
    // another last byte means a half-written file.
    if (!content || content->size() < 2 || content->back() != '\n') ++partial;
  }
  // Joined before the directory is listed, so no write is still under way then.
  writer.join();
  // Shows that the reader really ran beside the writer; with few reads, finding no partial content
  // would prove little.
  EXPECT_GT(reads, 100);
  EXPECT_EQ(partial, 0);
  // Nothing of the writes is left beside the marker.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"signed-out-at"});
  fs::remove_all(pattern);
}

}  // namespace
}  // namespace ostel::signin

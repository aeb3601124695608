// The start-of-day hand-off against a private gnome-keyring, a real HTTPS server on
// 127.0.0.1 and a real sign-in directory.
#include "src/signin/start_handoff.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shared-signin/src/credential_store.h"
#include "shared-signin/src/device_lock.h"
#include "shared-signin/src/handoff_url.h"
#include "shared-signin/src/now_millis.h"
#include "shared-signin/src/record.h"
#include "src/signin/signin_switch.h"
#include "tests/support/https_test_server.h"
#include "tests/support/private_keyring.h"
#include "tests/support/stderr_capture.h"

namespace ostel::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using signin::testing::HttpsTestServer;
using signin::testing::Plan;
using signin::testing::PrivateKeyring;

constexpr const char* start_address = "https://localhost/app/pelquin?standalone=1&sv=1.1.0.8";
constexpr const char* stored_token = "refresh-old-0123456789";
constexpr const char* rotated_token = "refresh-new-9876543210";
// The refreshToken here repeats rotated_token; the tests compare the stored record with that
// constant, so the two must change together.
constexpr const char* refresh_ok =
    R"({"token":"access-1","refreshToken":"refresh-new-9876543210"})";
// Characters that must be percent-encoded in the hand-off address.
constexpr const char* ticket_ok = R"({"ticket":"tk+/=&0123456789abcdef"})";

// The "[ostel-signin] " lines written to standard error while f runs.
template <class F>
std::vector<std::string> signin_lines(F f) {
  return signin::testing::signin_lines_of(f);
}

// A failed read also returns nullopt, so it is reported as a test failure here; otherwise a test
// that expects a deleted record would pass on a store that cannot be read.
std::optional<signin::SharedRecord> stored_record() {
  auto read = signin::read_shared_record(signin::signin_credential_slot());
  if (!read) ADD_FAILURE() << "the store could not be read";
  return read ? read.value() : std::nullopt;
}

// Gives each test its own keyring, HTTPS server and sign-in directory. The keyring and server are
// members, so they are up before SetUp runs and go down after TearDown has removed the directory.
class StartHandoff : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ostel-handoff-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    dir = root / "signin";
    // write_marker opens a file in this directory and does not create the directory itself.
    fs::create_directories(dir);
    // Not a value any sequence could store, so every test sees the exchange happen.
    last_seen_signed_out_at().store(-42);
  }
  void TearDown() override { fs::remove_all(root); }

  // Builds a fresh context on each call, because the hand-off takes it over. The client is pointed
  // at the test server and its certificate; a test shortens lock_wait when it wants the wait for
  // the lock to run out.
  signin::SigninContext context(std::chrono::milliseconds lock_wait = signin::kSigninLockWait) {
    return signin::SigninContext{
        signin::signin_credential_slot(), dir, lock_wait,
        signin::make_signin_http_client({server.origin(), TEST_FIXTURES "/test-cert.pem"})};
  }

  signin::SharedRecord store_record() {
    auto record = signin::shared_record_new("user_1", stored_token);
    // A fixed, very old time makes a rewritten record differ from this one even if its other
    // fields were the same. The record is returned so that a test can compare the store with it
    // later.
    record->updated_at = 1234;
    EXPECT_TRUE(signin::store_shared_record(signin::signin_credential_slot(),
                                            signin::shared_record_to_json(*record)));
    return *record;
  }

  void write_marker(const std::string& text) { std::ofstream(dir / "signed-out-at") << text; }

  // Lists the paths since the server started, in order of arrival; a test that runs several
  // hand-offs has to drop the earlier ones itself.
  std::vector<std::string> paths_received() {
    std::vector<std::string> paths;
    for (const auto& seen : server.received()) paths.push_back(seen.path);
    return paths;
  }

  fs::path root;
  fs::path dir;
  PrivateKeyring keyring{PrivateKeyring::Mode::with_default_collection};
  HttpsTestServer server;
};

TEST_F(StartHandoff, CarriesTheRotatedSessionIntoTheHandoffAddress) {
  store_record();
  write_marker("1700000000123\n");
  server.plan("/api/auth/refresh", {200, refresh_ok});
  server.plan("/api/sso/ticket", {200, ticket_ok});

  // The two clock readings bracket the hand-off, so updated_at can be checked against a range
  // instead of an exact time.
  const int64_t before = signin::now_millis();
  std::optional<std::string> address;
  const auto lines =
      signin_lines([&] { address = signin_start_handoff(start_address, context()); });
  const int64_t after = signin::now_millis();

  ASSERT_TRUE(address);
  // The ticket's own & becomes %26; left raw, it would end the ticket parameter early. In the same
  // way the start address's ? and & are encoded, so its whole query stays inside next.
  EXPECT_EQ(*address, std::string(signin::signin_origin()) +
                          "/api/sso/session?ticket=tk%2B%2F%3D%260123456789abcdef"
                          "&next=%2Fapp%2Fpelquin%3Fstandalone%3D1%26sv%3D1.1.0.8");
  EXPECT_EQ(lines, std::vector<std::string>{
                       "[ostel-signin] start: shared session \u2192 ticket hand-off"});
  // The marker present at the start is taken as already seen. The sign-out check reacts only to a
  // strictly newer one, so it will not sign this fresh session out again.
  EXPECT_EQ(last_seen_signed_out_at().load(), 1700000000123);
  EXPECT_FALSE(fs::exists(dir / "device.lock"));

  const auto rotated = stored_record();
  ASSERT_TRUE(rotated);
  // The rotated record keeps its version and user; the token and the time are what change.
  EXPECT_EQ(rotated->v, 1);
  EXPECT_EQ(rotated->user_id, "user_1");
  EXPECT_EQ(rotated->refresh_token, rotated_token);
  EXPECT_GE(rotated->updated_at, before);
  EXPECT_LE(rotated->updated_at, after);

  const auto seen = server.received();
  // Exactly two requests, refresh first: the ticket request needs the access token from the
  // refresh answer.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "/api/auth/refresh");
  EXPECT_EQ(seen[0].body, std::string(R"({"refreshToken":")") + stored_token + "\"}");
  EXPECT_EQ(seen[1].path, "/api/sso/ticket");
  // The ticket is minted with the fresh access token.
  const auto auth = seen[1].headers.find("Authorization");
  ASSERT_NE(auth, seen[1].headers.end());
  EXPECT_EQ(auth->second, "Bearer access-1");
}

// Scheme, host and port are dropped, while path, query and fragment are kept. The raw space and
// the # must both survive into next in encoded form.
TEST_F(StartHandoff, NextIsThePathPartOfTheStartAddress) {
  store_record();
  server.plan("/api/auth/refresh", {200, refresh_ok});
  server.plan("/api/sso/ticket", {200, R"({"ticket":"0123456789abcdef"})"});
  std::optional<std::string> address;
  signin_lines([&] {
    address =
        signin_start_handoff("https://localhost:443/app/pelquin/index.html?a=b c#top", context());
  });
  ASSERT_TRUE(address);
  EXPECT_TRUE(address->ends_with("?ticket=0123456789abcdef&next=" +
                                 signin::percent_encode("/app/pelquin/index.html?a=b c#top")))
      << *address;
  EXPECT_EQ(last_seen_signed_out_at().load(), 0);  // no marker reads as 0
}

TEST_F(StartHandoff, NoValidRecordIsOwnSignInWithoutAsking) {
  for (const char* text : {"", R"({"v":1,"user_id":"a b"})"}) {
    SCOPED_TRACE(text);
    // An empty text stores nothing, which covers the missing item; the other text is stored but
    // lacks a token and has a space in its user id.
    if (*text != '\0') {
      ASSERT_TRUE(signin::store_shared_record(signin::signin_credential_slot(), text));
    }
    write_marker("55\n");
    // The pass before left 55 here, so without the reset the check for 55 below would hold even if
    // this pass never took the marker.
    last_seen_signed_out_at().store(-42);
    std::optional<std::string> address;
    const auto lines =
        signin_lines([&] { address = signin_start_handoff(start_address, context()); });
    EXPECT_FALSE(address);
    EXPECT_EQ(lines, std::vector<std::string>{"[ostel-signin] start: own sign-in (no-record)"});
    EXPECT_EQ(last_seen_signed_out_at().load(), 55);
    EXPECT_TRUE(server.received().empty());
    EXPECT_FALSE(fs::exists(dir / "device.lock"));
  }
  // An unreadable item is left for its writer; only a refusal deletes.
  EXPECT_EQ(signin::testing::items_matching({{"service", "org.ostel.desktop.signin"}}).size(), 1u);
}

TEST_F(StartHandoff, RecordWithTextAfterANulByteIsNoRecordAndItsTokenIsNotSent) {
  server.plan("/api/auth/refresh", {200, refresh_ok});
  const std::string valid =
      signin::shared_record_to_json(*signin::shared_record_new("user_1", stored_token));
  // The item is written raw so that the text after the NUL reaches the keyring. The length 5
  // counts the NUL and the four letters; without it the string would end at the NUL and add
  // nothing. A reader that stopped at the NUL would see a valid record and send its token.
  signin::testing::create_raw_item(
      {{"service", "org.ostel.desktop.signin"}, {"username", "shared"}, {"target", "default"}},
      valid + std::string("\0junk", 5), "text/plain");
  std::optional<std::string> address;
  const auto lines =
      signin_lines([&] { address = signin_start_handoff(start_address, context()); });
  EXPECT_FALSE(address);
  EXPECT_EQ(lines, std::vector<std::string>{"[ostel-signin] start: own sign-in (no-record)"});
  EXPECT_TRUE(server.received().empty());
}

// What the store should hold after a failed hand-off: the very record stored before, the same user
// with the rotated token, or no record at all.
enum class Stored { unchanged, rotated, deleted };

// One failing exchange: the answers planned for the two requests, the reason expected in the log
// line, the paths that should be asked in order, and the state of the record afterwards. An empty
// ticket plan belongs to the cases that stop at the refresh.
struct FailureCase {
  const char* name;
  Plan refresh;
  Plan ticket;
  const char* reason;
  std::vector<std::string> paths;
  Stored stored;
};

TEST_F(StartHandoff, FailuresEndInOwnSignInAndLeaveTheRecordAsTheyShould) {
  const std::vector<std::string> refresh_only{"/api/auth/refresh"};
  const std::vector<std::string> both{"/api/auth/refresh", "/api/sso/ticket"};
  // Only a 401 or 403, from either request, counts as a refusal and deletes the record. Other bad
  // answers are offline and keep it. The 500, 302 and 502 cases carry a usable body, so they show
  // that the status decides before the content does. Once a refresh has succeeded, a failing
  // ticket request must leave the rotated token in the store, not the old one.
  const FailureCase cases[] = {
      {"refresh 401", {401, "{}"}, {}, "refused", refresh_only, Stored::deleted},
      {"refresh 403", {403, ""}, {}, "refused", refresh_only, Stored::deleted},
      {"refresh 500", {500, refresh_ok}, {}, "offline", refresh_only, Stored::unchanged},
      {"refresh 302", {302, refresh_ok}, {}, "offline", refresh_only, Stored::unchanged},
      {"refresh not JSON", {200, "<html>"}, {}, "offline", refresh_only, Stored::unchanged},
      {"refresh without refreshToken",
       {200, R"({"token":"access-1"})"},
       {},
       "offline",
       refresh_only,
       Stored::unchanged},
      {"refresh with a number refreshToken",
       {200, R"({"token":"access-1","refreshToken":12345678901234567890})"},
       {},
       "offline",
       refresh_only,
       Stored::unchanged},
      {"rotated token breaks the record rules",
       {200, R"({"token":"access-1","refreshToken":""})"},
       {},
       "no-vault",
       refresh_only,
       Stored::unchanged},
      {"ticket 403", {200, refresh_ok}, {403, ""}, "refused", both, Stored::deleted},
      {"ticket 401", {200, refresh_ok}, {401, ""}, "refused", both, Stored::deleted},
      {"ticket 502", {200, refresh_ok}, {502, ticket_ok}, "offline", both, Stored::rotated},
      {"ticket too short",
       {200, refresh_ok},
       {200, R"({"ticket":"x"})"},
       "offline",
       both,
       Stored::rotated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before may have deleted or rotated the record, so each case starts by storing it
    // anew.
    const auto original = store_record();
    // The server's log grows over the whole loop, so its length now marks where this case's
    // requests begin.
    const size_t seen_before = server.received().size();
    server.plan("/api/auth/refresh", c.refresh);
    server.plan("/api/sso/ticket", c.ticket);
    write_marker("9\n");
    last_seen_signed_out_at().store(-42);

    std::optional<std::string> address;
    const auto lines =
        signin_lines([&] { address = signin_start_handoff(start_address, context()); });

    EXPECT_FALSE(address);
    EXPECT_EQ(lines, std::vector<std::string>{std::string("[ostel-signin] start: own sign-in (") +
                                              c.reason + ")"});
    EXPECT_EQ(last_seen_signed_out_at().load(), 9);
    EXPECT_FALSE(fs::exists(dir / "device.lock"));
    auto paths = paths_received();
    // After the first case has made one request, the second case drops that one and compares only
    // what follows.
    paths.erase(paths.begin(), paths.begin() + static_cast<std::ptrdiff_t>(seen_before));
    EXPECT_EQ(paths, c.paths);

    const auto now_stored = stored_record();
    switch (c.stored) {
      case Stored::unchanged:
        // This compares whole records, so even writing the same token back with a new time would
        // fail here. An empty store fails too.
        EXPECT_EQ(now_stored, original);
        break;
      case Stored::rotated:
        ASSERT_TRUE(now_stored);
        EXPECT_EQ(now_stored->user_id, "user_1");
        EXPECT_EQ(now_stored->refresh_token, rotated_token);
        break;
      case Stored::deleted:
        EXPECT_FALSE(now_stored);
        break;
    }
  }
}

TEST_F(StartHandoff, UnreachableServerIsOffline) {
  store_record();
  // Built by hand because context() points at the fixture's server, which does answer. With no
  // answer at all the reason is the same as for a 500, and the record is kept.
  signin::SigninContext ctx{signin::signin_credential_slot(), dir, signin::kSigninLockWait,
                            signin::make_signin_http_client({"https://127.0.0.1:1", ""})};
  std::optional<std::string> address;
  const auto lines =
      signin_lines([&] { address = signin_start_handoff(start_address, std::move(ctx)); });
  EXPECT_FALSE(address);
  EXPECT_EQ(lines, std::vector<std::string>{"[ostel-signin] start: own sign-in (offline)"});
  EXPECT_TRUE(stored_record());
}

TEST_F(StartHandoff, HeldLockIsBusyButTheMarkerIsStillTaken) {
  const auto original = store_record();
  write_marker("1700000000999\n");
  server.plan("/api/auth/refresh", {200, refresh_ok});
  // The lock stays held for as long as this variable lives, which is until the end of the test, so
  // the hand-off cannot get it.
  auto held = signin::acquire_device_lock(dir, 0ms);
  ASSERT_TRUE(held);

  std::optional<std::string> address;
  const auto started = std::chrono::steady_clock::now();
  // 300 ms replaces the normal wait to keep the test short; the time check below proves that the
  // hand-off did not give up at once.
  const auto lines =
      signin_lines([&] { address = signin_start_handoff(start_address, context(300ms)); });
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);  // it did wait for the lock

  EXPECT_FALSE(address);
  EXPECT_EQ(lines, std::vector<std::string>{"[ostel-signin] start: own sign-in (busy)"});
  // The marker is taken even when the hand-off never gets the lock, so an old sign-out does not
  // look new to the later check.
  EXPECT_EQ(last_seen_signed_out_at().load(), 1700000000999);
  EXPECT_TRUE(server.received().empty());
  // Without the lock the hand-off must neither ask the server nor touch the record, since the
  // holder may be changing it.
  EXPECT_EQ(stored_record(), original);
  EXPECT_TRUE(fs::exists(dir / "device.lock"));  // the other holder's file is left alone
}

TEST_F(StartHandoff, SignInDirectoryThatCannotBeMadeIsBusy) {
  // A regular file stands where a parent directory is needed, so creating the directory fails with
  // error 20, ENOTDIR. Unlike a permission error, this also happens when the tests run as root.
  std::ofstream(root / "file") << "x";
  signin::SigninContext ctx{
      signin::signin_credential_slot(), root / "file" / "signin", signin::kSigninLockWait,
      signin::make_signin_http_client({server.origin(), TEST_FIXTURES "/test-cert.pem"})};
  std::optional<std::string> address;
  const auto lines =
      signin_lines([&] { address = signin_start_handoff(start_address, std::move(ctx)); });
  EXPECT_FALSE(address);
  // The order matters: the line with the cause comes first, then the one with the outcome.
  EXPECT_EQ(lines, (std::vector<std::string>{"[ostel-signin] sign-in directory " +
                                                 (root / "file" / "signin").string() +
                                                 " not used: Not a directory (os error 20)",
                                             "[ostel-signin] start: own sign-in (busy)"}));
  // The value moves from the -42 of SetUp to 0, so the exchange took place; a marker that cannot
  // be reached reads as 0.
  EXPECT_EQ(last_seen_signed_out_at().load(), 0);
}

// Does not use the fixture, because that one always starts a keyring with a default collection.
TEST(StartHandoffWithoutVault, IsNoVault) {
  PrivateKeyring keyring{PrivateKeyring::Mode::without_default_collection};
  char pattern[] = "/tmp/ostel-handoff-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  // This directory is not created here, unlike in the fixture's SetUp.
  const fs::path dir = fs::path(pattern) / "signin";
  HttpsTestServer server;
  signin::SigninContext ctx{
      signin::signin_credential_slot(), dir, signin::kSigninLockWait,
      signin::make_signin_http_client({server.origin(), TEST_FIXTURES "/test-cert.pem"})};
  std::optional<std::string> address;
  const auto lines =
      signin_lines([&] { address = signin_start_handoff(start_address, std::move(ctx)); });
  EXPECT_FALSE(address);
  EXPECT_EQ(lines, std::vector<std::string>{"[ostel-signin] start: own sign-in (no-vault)"});
  // The missing vault is noticed before the network is used, so no token is spent that could not
  // be stored again.
  EXPECT_TRUE(server.received().empty());
  EXPECT_FALSE(fs::exists(dir / "device.lock"));
  // pattern now holds the real directory name, filled in by mkdtemp, so this removes the whole
  // tree.
  fs::remove_all(pattern);
}

}  // namespace
}  // namespace ostel::shell

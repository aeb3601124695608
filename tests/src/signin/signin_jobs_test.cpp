// The three sign-in jobs against a real Secret Service (a private gnome-keyring), a real
// HTTPS server on 127.0.0.1 and a real sign-in directory.
#include "src/signin/signin_jobs.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shared-signin/src/credential_store.h"
#include "shared-signin/src/device_lock.h"
#include "shared-signin/src/now_millis.h"
#include "shared-signin/src/record.h"
#include "shared-signin/src/signed_out_marker.h"
#include "tests/support/dir_flock_holder.h"
#include "tests/support/dropping_tls_server.h"
#include "tests/support/https_test_server.h"
#include "tests/support/private_keyring.h"
#include "tests/support/stderr_capture.h"

namespace ostel::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using signin::testing::HttpsTestServer;
using signin::testing::items_matching;
using signin::testing::Plan;
using signin::testing::PrivateKeyring;
using signin::testing::StderrCapture;

// Written out here instead of being taken from signin_credential_slot(), so a record stored under
// other attributes shows up as a missing item.
const std::map<std::string, std::string> slot_attributes = {
    {"service", "org.ostel.desktop.signin"}, {"username", "shared"}, {"target", "default"}};

// Long enough to be accepted as a ticket; the failure table shows that "short" is answered with
// bad-reply.
const char* const minted_ticket = "ticket-0123456789abcdef";
// The user id and the refresh token go into the shared record. The access token does not, and its
// distinctive text lets a test search the log for it.
const char* const session_reply =
    R"({"user":{"id":"user_7"},"token":"session-access-secret","refreshToken":"refresh.Token_0123456789~"})";
// Differs from session_reply in user, refresh token and time, so a test can tell whether the
// record was replaced. It is compared as raw text, so spacing and field order count.
const char* const earlier_record =
    R"({"v":1,"user_id":"user_1","refresh_token":"earlier-refresh-0123456789","updated_at":5})";

std::vector<std::string> paths_of(const std::vector<signin::testing::Received>& seen) {
  std::vector<std::string> paths;
  for (const auto& r : seen) paths.push_back(r.path);
  return paths;
}

std::string header(const signin::testing::Received& r, const std::string& name) {
  const auto it = r.headers.find(name);
  return it == r.headers.end() ? "<none>" : it->second;
}

// Insists on exactly one item. None or a duplicate gives text such as "<0 items>" or "<2 items>",
// which is no valid record and makes the caller's check fail.
std::string stored_secret() {
  auto items = items_matching(slot_attributes);
  return items.size() == 1 ? items[0].secret : "<" + std::to_string(items.size()) + " items>";
}

// Gives each test a fresh directory, keyring and server, with the server set to answer every step
// of a sign-in and sign-out well. Tests then change just the part they are about.
class SigninJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the real name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/ostel-jobs-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    // Only named, not created. The blank-input test relies on that to show that a job stopped
    // before taking the lock.
    dir = root / "signin";
    plan_success();
  }
  void TearDown() override { fs::remove_all(root); }

  // Also called again inside a table loop, to put back good answers after a row has replaced one.
  void plan_success() {
    server.plan("/api/sso/ticket", {200, std::string(R"({"ticket":")") + minted_ticket + "\"}"});
    server.plan("/api/sso/client-session", {200, session_reply});
    server.plan("/api/auth/logout", {204, ""});
  }
  // The second field is the test certificate, which lets the client accept the HTTPS server on
  // 127.0.0.1.
  signin::SigninClientSettings settings() const {
    return {server.origin(), TEST_FIXTURES "/test-cert.pem"};
  }
  // A failed ASSERT here leaves this helper but not the calling test, which goes on with the
  // failure recorded.
  void store_earlier_record() {
    ASSERT_TRUE(signin::store_shared_record(signin::signin_credential_slot(), earlier_record));
  }

  fs::path root;
  fs::path dir;
  // The default collection is where the record can be stored; without one the jobs answer
  // no-vault, as the last test shows.
  PrivateKeyring keyring{PrivateKeyring::Mode::with_default_collection};
  HttpsTestServer server;
};

// Mint trades the access token for a ticket, the ticket for a session, and writes the session over
// the earlier record. The test follows each value: token in the first request's header, ticket in
// the second one's body, user id and refresh token in the keyring.
TEST_F(SigninJobs, MintStoresTheSessionAsTheSharedRecord) {
  store_earlier_record();
  // Taken just before the job, and again just after it, to bracket the record's updated_at without
  // a fixed clock.
  const int64_t before = signin::now_millis();
  StderrCapture err;
  // Blanks do not make the token empty, and the request carries them (leading ones only
  // here: the server's parser drops trailing blanks of a header value).
  auto outcome = signin_mint_job(dir, "  access token 42", settings());
  const int64_t after = signin::now_millis();
  const auto lines = err.signin_lines();
  const std::string logged = err.text();

  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_TRUE(outcome.value());
  const auto seen = server.received();
  // Has to be an ASSERT, since the lines below index both requests.
  ASSERT_EQ(paths_of(seen),
            (std::vector<std::string>{"/api/sso/ticket", "/api/sso/client-session"}));
  // Three spaces after "Bearer": one belongs to the scheme, two are the token's own leading
  // blanks.
  EXPECT_EQ(header(seen[0], "Authorization"), "Bearer   access token 42");
  EXPECT_EQ(seen[1].body, std::string(R"({"ticket":")") + minted_ticket + "\"}");

  const auto record = signin::shared_record_from_text(stored_secret());
  ASSERT_TRUE(record) << stored_secret();
  EXPECT_EQ(record->v, 1);
  EXPECT_EQ(record->user_id, "user_7");
  EXPECT_EQ(record->refresh_token, "refresh.Token_0123456789~");
  EXPECT_GE(record->updated_at, before);
  EXPECT_LE(record->updated_at, after);
  // Writing the parsed record out again must give the stored text exactly, so an extra field, such
  // as the access token, would be noticed.
  EXPECT_EQ(stored_secret(), signin::shared_record_to_json(*record));
  EXPECT_FALSE(fs::exists(dir / "device.lock"));

  EXPECT_EQ(lines, (std::vector<std::string>{"[ostel-signin] mint: shared record written"}));
  // Searched without the leading blanks, so the token is found in the log however it might have
  // been trimmed.
  for (const char* secret :
       {"access token 42", minted_ticket, "session-access-secret", "refresh.Token_0123456789~"}) {
    EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
  }
}

// Adopt already has a ticket from the page, so the ticket request is skipped and the exchange is
// the one request sent. The blanks around the ticket must reach the JSON body unchanged.
TEST_F(SigninJobs, AdoptExchangesTheTicketAsReceived) {
  StderrCapture err;
  auto outcome = signin_adopt_job(dir, " page-ticket-0123456789 ", settings());
  const auto lines = err.signin_lines();
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_TRUE(outcome.value());
  const auto seen = server.received();
  ASSERT_EQ(paths_of(seen), std::vector<std::string>{"/api/sso/client-session"});
  EXPECT_EQ(seen[0].body, R"({"ticket":" page-ticket-0123456789 "})");
  const auto record = signin::shared_record_from_text(stored_secret());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->user_id, "user_7");
  EXPECT_EQ(record->refresh_token, "refresh.Token_0123456789~");
  EXPECT_EQ(lines, (std::vector<std::string>{"[ostel-signin] adopt: shared record written"}));
}

// Blank covers Unicode white space as well as ASCII, for instance the no-break space U+00A0 and
// the line separator U+2028. The error code depends on the job: bad-token for mint, bad-ticket for
// adopt.
TEST_F(SigninJobs, BlankInputFailsBeforeTheLockAndTheServer) {
  struct Case {
    bool mint;
    std::string input;
    std::string code;
    std::string line;
  };
  const std::vector<Case> cases = {
      {true, "", "bad-token", "[ostel-signin] mint: bad-token"},
      {true, " \t\r\n\u00a0\u2003\u3000", "bad-token", "[ostel-signin] mint: bad-token"},
      {false, "", "bad-ticket", "[ostel-signin] adopt: bad-ticket"},
      {false, "\u2028 \u0085", "bad-ticket", "[ostel-signin] adopt: bad-ticket"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line + " for \"" + c.input + "\"");
    StderrCapture err;
    auto outcome = c.mint ? signin_mint_job(dir, c.input, settings())
                          : signin_adopt_job(dir, c.input, settings());
    const auto lines = err.signin_lines();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), c.code);
    EXPECT_EQ(lines, std::vector<std::string>{c.line});
    // acquire_device_lock would have made the directory.
    EXPECT_FALSE(fs::exists(dir));
  }
  // Checked after the loop, so it covers the rows together: none of them sent a request or stored
  // an item.
  EXPECT_TRUE(server.received().empty());
  EXPECT_TRUE(items_matching(slot_attributes).empty());
}

// The code tells the kind of failure. 401 and 403 are refused, other error statuses are
// unavailable, and a 200 whose body can't be used is bad-reply. A session that parses but can't
// make a valid record, such as one with user id "user 7", is no-vault.
TEST_F(SigninJobs, ServerFailuresKeepTheEarlierRecord) {
  struct Case {
    std::string name;
    std::string path;  // the request that fails
    int status;
    std::string body;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"ticket 401", "/api/sso/ticket", 401, "{}", "refused"},
      {"ticket 403", "/api/sso/ticket", 403, "", "refused"},
      {"exchange 403", "/api/sso/client-session", 403, "", "refused"},
      {"ticket 500", "/api/sso/ticket", 500, "", "unavailable"},
      {"exchange 404", "/api/sso/client-session", 404, "", "unavailable"},
      {"ticket not JSON", "/api/sso/ticket", 200, "<html>", "bad-reply"},
      {"ticket too short", "/api/sso/ticket", 200, R"({"ticket":"short"})", "bad-reply"},
      {"session without user", "/api/sso/client-session", 200, R"({"token":"t"})", "bad-reply"},
      {"empty refresh token", "/api/sso/client-session", 200,
       R"({"user":{"id":"user_7"},"token":"t","refreshToken":""})", "no-vault"},
      {"user id outside the rules", "/api/sso/client-session", 200,
       R"({"user":{"id":"user 7"},"token":"t","refreshToken":"refresh-0123456789ab"})", "no-vault"},
  };
  // Stored once, before the loop: a row that damaged it would fail its own check and those after
  // it.
  store_earlier_record();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The row before may have broken an earlier step. After a refused ticket, for example, the
    // exchange row needs tickets to work again to get as far as the exchange.
    plan_success();
    server.plan(c.path, Plan{c.status, c.body});
    StderrCapture err;
    auto outcome = signin_mint_job(dir, "access-token", settings());
    const auto lines = err.signin_lines();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), c.code);
    EXPECT_EQ(lines, std::vector<std::string>{"[ostel-signin] mint: " + c.code});
    EXPECT_EQ(stored_secret(), earlier_record);
    EXPECT_FALSE(fs::exists(dir / "device.lock"));
  }
}

TEST_F(SigninJobs, UnreachableServerIsUnavailable) {
  StderrCapture err;
  // Port 1 on the loopback address is expected to have no listener, so the connection itself fails
  // and no HTTP status is involved.
  auto outcome = signin_adopt_job(dir, "page-ticket-0123456789", {"https://127.0.0.1:1", ""});
  const auto lines = err.signin_lines();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "unavailable");
  EXPECT_EQ(lines, std::vector<std::string>{"[ostel-signin] adopt: unavailable"});
  EXPECT_FALSE(fs::exists(dir / "device.lock"));
}

TEST_F(SigninJobs, HeldLockIsBusyAndSendsNothing) {
  // A wait of 0 ms takes the free lock at once; it is held until the end of the test.
  auto held = signin::acquire_device_lock(dir, 0ms);
  ASSERT_TRUE(held);
  const auto start = std::chrono::steady_clock::now();
  StderrCapture err;
  auto minted = signin_mint_job(dir, "access-token", settings());
  auto forgotten = signin_forget_job(dir, settings());
  const auto lines = err.signin_lines();
  ASSERT_FALSE(minted);
  EXPECT_EQ(minted.error(), "busy");
  ASSERT_FALSE(forgotten);
  EXPECT_EQ(forgotten.error(), "busy");
  // Each waited for the lock before giving up.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 6s);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"[ostel-signin] mint: busy", "[ostel-signin] forget: busy"}));
  EXPECT_TRUE(server.received().empty());
  EXPECT_TRUE(items_matching(slot_attributes).empty());
  // A forget that never got the lock must not leave a signed-out mark, or the device would look
  // signed out while its record is still in place.
  EXPECT_EQ(signin::read_signed_out_at(dir), 0);
  EXPECT_TRUE(fs::exists(dir / "device.lock"));  // still the holder's
}

// The jobs' lock is the device.lock file in the directory, not a flock on the directory, so a
// flock held by someone else must neither block nor slow them.
TEST_F(SigninJobs, AFlockHeldOnTheDirectoryDoesNotHoldTheJobs) {
  // Created by hand, because the holder needs a directory to lock before any job has made one.
  fs::create_directory(dir);
  signin::testing::DirFlockHolder flocked(dir);
  const auto start = std::chrono::steady_clock::now();
  StderrCapture err;
  auto minted = signin_mint_job(dir, "access-token", settings());
  auto forgotten = signin_forget_job(dir, settings());
  const auto lines = err.signin_lines();
  // Less than one full wait for the lock, so neither job can have waited its time out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  ASSERT_TRUE(minted) << minted.error();
  ASSERT_TRUE(forgotten) << forgotten.error();
  // True because the mint just before stored a record to remove.
  EXPECT_TRUE(forgotten.value());
  EXPECT_EQ(lines, (std::vector<std::string>{"[ostel-signin] mint: shared record written",
                                             "[ostel-signin] forget: record removed"}));
  EXPECT_FALSE(fs::exists(dir / "device.lock"));
}

TEST_F(SigninJobs, ADroppedExchangeIsUnavailableAndNotSentAgain) {
  // The ticket is answered on a kept-alive connection; the exchange is read and dropped.
  signin::testing::DroppingTlsServer dropping(
      2, std::string(R"({"ticket":")") + minted_ticket + "\"}");
  StderrCapture err;
  auto outcome =
      signin_mint_job(dir, "access-token", {dropping.origin(), TEST_FIXTURES "/test-cert.pem"});
  const auto lines = err.signin_lines();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "unavailable");
  // The exact list shows that the exchange was sent once; a retry would add a third path.
  EXPECT_EQ(dropping.request_paths(),
            (std::vector<std::string>{"/api/sso/ticket", "/api/sso/client-session"}));
  EXPECT_EQ(lines, std::vector<std::string>{"[ostel-signin] mint: unavailable"});
  EXPECT_TRUE(items_matching(slot_attributes).empty());
}

// The lock is released after one second, within the time a job waits for it, so mint must go on to
// succeed instead of answering busy.
TEST_F(SigninJobs, MintWaitsForALockFreedInTime) {
  auto held = signin::acquire_device_lock(dir, 0ms);
  ASSERT_TRUE(held);
  // The lock is moved into the thread, which then owns it and releases it; mutable lets the lambda
  // hand its own copy over for changing.
  std::thread holder([lock = std::move(held.value())]() mutable {
    std::this_thread::sleep_for(1s);
    signin::release_device_lock(lock);
  });
  auto outcome = signin_mint_job(dir, "access-token", settings());
  // Joined before the assertions: a failing ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the process.
  holder.join();
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_TRUE(signin::shared_record_from_text(stored_secret()).has_value());
  EXPECT_FALSE(fs::exists(dir / "device.lock"));
}

// The first forget signs out at the server, removes the record and sets the signed-out time. The
// second has no record, so it returns false, which is a result and not an error.
TEST_F(SigninJobs, ForgetRemovesTheRecordThenFindsNone) {
  store_earlier_record();
  StderrCapture err;
  auto first = signin_forget_job(dir, settings());
  // Read between the two calls, to have a value the second one must pass.
  const int64_t marker = signin::read_signed_out_at(dir);
  auto second = signin_forget_job(dir, settings());
  const auto lines = err.signin_lines();
  const std::string logged = err.text();
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(first.value());
  ASSERT_TRUE(second) << second.error();
  EXPECT_FALSE(second.value());
  EXPECT_TRUE(items_matching(slot_attributes).empty());
  EXPECT_GT(marker, 0);
  // Moves forward even when there was nothing to remove, and strictly, so equal times would fail.
  EXPECT_GT(signin::read_signed_out_at(dir), marker);
  EXPECT_EQ(lines, (std::vector<std::string>{"[ostel-signin] forget: record removed",
                                             "[ostel-signin] forget: no record"}));
  EXPECT_EQ(logged.find("earlier-refresh-0123456789"), std::string::npos);
  // One logout for two calls: without a record there is no refresh token to sign out with.
  EXPECT_EQ(paths_of(server.received()), std::vector<std::string>{"/api/auth/logout"});
}

// Does not use the fixture, whose keyring has a default collection. The server answers both
// sign-in requests well, so the no-vault result comes from the keyring.
TEST(SigninJobsWithoutVault, WritingAndForgettingAreNoVault) {
  PrivateKeyring keyring{PrivateKeyring::Mode::without_default_collection};
  HttpsTestServer server;
  server.plan("/api/sso/ticket", {200, std::string(R"({"ticket":")") + minted_ticket + "\"}"});
  server.plan("/api/sso/client-session", {200, session_reply});
  char pattern[] = "/tmp/ostel-jobs-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = fs::path(pattern) / "signin";
  const signin::SigninClientSettings settings{server.origin(), TEST_FIXTURES "/test-cert.pem"};

  StderrCapture err;
  auto minted = signin_mint_job(dir, "access-token", settings);
  auto forgotten = signin_forget_job(dir, settings);
  const auto lines = err.signin_lines();
  ASSERT_FALSE(minted);
  EXPECT_EQ(minted.error(), "no-vault");
  ASSERT_FALSE(forgotten);
  EXPECT_EQ(forgotten.error(), "no-vault");
  EXPECT_EQ(lines, (std::vector<std::string>{"[ostel-signin] mint: no-vault",
                                             "[ostel-signin] forget: no-vault"}));
  EXPECT_FALSE(fs::exists(dir / "device.lock"));
  // Forget failed at the keyring, so no signed-out time may be left behind.
  EXPECT_EQ(signin::read_signed_out_at(dir), 0);
  // pattern holds the real directory name by now, since mkdtemp filled it in.
  fs::remove_all(pattern);
}

}  // namespace
}  // namespace ostel::shell

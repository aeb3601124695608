// The shared record's item against a real Secret Service (gnome-keyring).
#include "shared-signin/src/credential_store.h"

#include "tests/support/private_keyring.h"

#include <gtest/gtest.h>

namespace ostel::signin {
namespace {

using testing::create_raw_item;
using testing::items_matching;
using testing::PrivateKeyring;
using testing::secret_tool;

// Parentheses matter: braces would make a two-character string instead of 24 letters.
const std::string token(24, 'T');
// Items found by these may carry more attributes: the stored item also has "application" and still
// matches.
const std::map<std::string, std::string> slot_attributes = {
    {"service", "org.ostel.desktop.signin"}, {"username", "shared"}, {"target", "default"}};

// The dereference relies on "user_1" and the token forming a valid record.
std::string stored_text() { return shared_record_to_json(*shared_record_new("user_1", token)); }

class CredentialStore : public ::testing::Test {
 protected:
  // Declared before the slot, so it is constructed first and destroyed last. Each test gets its
  // own.
  PrivateKeyring keyring{PrivateKeyring::Mode::with_default_collection};
  CredentialSlot slot = signin_credential_slot();
};

TEST_F(CredentialStore, StoresTheItemAsOtherAppsExpectAndReadsItBack) {
  // Characters such as +, / and ~ must come back unchanged through JSON and the keyring; comparing
  // the whole record below would show a difference.
  const auto record = shared_record_new("user_1", "abc+/=~-._0123456789");
  ASSERT_TRUE(record);
  ASSERT_TRUE(store_shared_record(slot, shared_record_to_json(*record)));

  auto read = read_shared_record(slot);
  // The result has two levels. The outer one is false when the read failed and carries the error;
  // the inner one is empty when the read worked but found no usable record.
  ASSERT_TRUE(read) << read.error();
  ASSERT_TRUE(read.value());
  EXPECT_EQ(*read.value(), *record);

  const auto items = items_matching(slot_attributes);
  ASSERT_EQ(items.size(), 1u);
  // A copy, so the marker can be dropped from it. The map is then compared as a whole, which makes
  // an unexpected extra attribute fail as well as a missing one.
  auto attributes = items[0].attributes;
  // gnome-keyring marks every item it reloads from its keyring file as generic, so a
  // reload between the store and this look adds exactly this attribute; the item as
  // created carries none.
  if (auto it = attributes.find("xdg:schema");
      it != attributes.end() && it->second == "org.freedesktop.Secret.Generic") {
    attributes.erase(it);
  }
  EXPECT_EQ(attributes, (std::map<std::string, std::string>{{"service", "org.ostel.desktop.signin"},
                                                            {"username", "shared"},
                                                            {"target", "default"},
                                                            {"application", "ostel-pelquin"}}));
  EXPECT_EQ(items[0].label, "shared@org.ostel.desktop.signin:default (ostel-pelquin v1.1.0)");
  EXPECT_EQ(items[0].content_type, "text/plain");
  EXPECT_EQ(items[0].secret, shared_record_to_json(*record));
  // Searching backwards from position 0 can match only at the start, so this is a prefix check:
  // the item lies in the login collection.
  EXPECT_EQ(items[0].path.rfind("/org/freedesktop/secrets/collection/login/", 0), 0u);
}

TEST_F(CredentialStore, StoreReplacesTheSecretOfTheOneItem) {
  ASSERT_TRUE(store_shared_record(slot, stored_text()));
  const auto second = shared_record_new("user_2", std::string(30, 'x'));
  ASSERT_TRUE(store_shared_record(slot, shared_record_to_json(*second)));
  const auto items = items_matching(slot_attributes);
  ASSERT_EQ(items.size(), 1u);
  // A count of one would also hold if the second store had been ignored; the secret rules that
  // out.
  EXPECT_EQ(items[0].secret, shared_record_to_json(*second));
}

TEST_F(CredentialStore, DeleteSucceedsTwiceAndLeavesNoItem) {
  ASSERT_TRUE(store_shared_record(slot, stored_text()));
  EXPECT_TRUE(delete_shared_record(slot));
  EXPECT_TRUE(items_matching(slot_attributes).empty());
  // Nothing is left to delete, and that still counts as success. The read after it also succeeds,
  // with an empty inner value.
  EXPECT_TRUE(delete_shared_record(slot));
  auto read = read_shared_record(slot);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read.value());
}

TEST_F(CredentialStore, FindsAnItemWrittenByAnotherClientWithoutSchemaAttribute) {
  // After the label come attribute names and values in pairs; the text after the list is the
  // secret.
  ASSERT_EQ(secret_tool({"store", "--label=other app", "service", "org.ostel.desktop.signin",
                         "username", "shared", "target", "default"},
                        stored_text()),
            0);
  // Stored without libsecret's schema attribute (gnome-keyring adds only its own generic
  // marker if it happens to reload its file in between).
  const auto attributes = items_matching(slot_attributes).at(0).attributes;
  if (attributes.count("xdg:schema") != 0) {
    ASSERT_EQ(attributes.at("xdg:schema"), "org.freedesktop.Secret.Generic");
  }
  auto read = read_shared_record(slot);
  ASSERT_TRUE(read) << read.error();
  ASSERT_TRUE(read.value());
  EXPECT_EQ(read.value()->user_id, "user_1");
  // Storing replaces that item's secret rather than adding a second item.
  ASSERT_TRUE(store_shared_record(slot, shared_record_to_json(*shared_record_new("u2", token))));
  const auto items = items_matching(slot_attributes);
  ASSERT_EQ(items.size(), 1u);
  // The label is still the other program's: storing into an existing item changes its secret and
  // leaves the label alone.
  EXPECT_EQ(items[0].label, "other app");
  EXPECT_TRUE(delete_shared_record(slot));
  EXPECT_TRUE(items_matching(slot_attributes).empty());
}

TEST_F(CredentialStore, FallsBackToAnItemOfTheDefaultCollectionWithoutTarget) {
  // Without "target" this item does not match all three slot attributes, yet both read and delete
  // must reach it.
  ASSERT_EQ(secret_tool({"store", "--label=old app", "service", "org.ostel.desktop.signin",
                         "username", "shared"},
                        stored_text()),
            0);
  auto read = read_shared_record(slot);
  ASSERT_TRUE(read) << read.error();
  ASSERT_TRUE(read.value());
  EXPECT_TRUE(delete_shared_record(slot));
  // Searches by service alone, because slot_attributes names a target and would find nothing even
  // if the item were still there.
  EXPECT_TRUE(items_matching({{"service", "org.ostel.desktop.signin"}}).empty());
}

TEST_F(CredentialStore, TwoMatchingItemsMakeEveryOperationFail) {
  ASSERT_EQ(secret_tool({"store", "--label=a", "service", "org.ostel.desktop.signin", "username",
                         "shared", "target", "default"},
                        stored_text()),
            0);
  // The extra attribute makes this a second item; with the same attributes, secret-tool would
  // replace the first. Both still match the slot's three attributes.
  ASSERT_EQ(secret_tool({"store", "--label=b", "service", "org.ostel.desktop.signin", "username",
                         "shared", "target", "default", "extra", "1"},
                        stored_text()),
            0);
  auto read = read_shared_record(slot);
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().find("ambiguous"), std::string::npos) << read.error();
  EXPECT_FALSE(store_shared_record(slot, stored_text()));
  EXPECT_FALSE(delete_shared_record(slot));
  EXPECT_EQ(items_matching(slot_attributes).size(), 2u);  // nothing changed
}

TEST_F(CredentialStore, UnreadableOrInvalidTextsReadAsAbsentAndStayStored) {
  // These fail for different reasons: no text, no JSON, version 2 instead of 1, a dot in the user
  // id, and a token that is too short.
  const std::vector<std::string> texts = {
      "",
      "not json",
      R"({"v":2,"user_id":"user_1","refresh_token":"TTTTTTTTTTTTTTTTTTTT"})",
      R"({"v":1,"user_id":"user.1","refresh_token":"TTTTTTTTTTTTTTTTTTTT"})",
      R"({"v":1,"user_id":"user_1","refresh_token":"short"})",
  };
  for (const auto& text : texts) {
    // Storing does not check the text. Each turn overwrites the item the previous turn left, so
    // item 0 below holds the text just stored.
    ASSERT_TRUE(store_shared_record(slot, text));
    auto read = read_shared_record(slot);
    ASSERT_TRUE(read) << text << ": " << read.error();
    EXPECT_FALSE(read.value()) << text;
    EXPECT_EQ(items_matching(slot_attributes).at(0).secret, text);
  }
}

TEST_F(CredentialStore, SecretThatIsNotUtf8IsAnError) {
  // The bytes 0xff and 0xfe occur nowhere in valid UTF-8. Such a secret is a read error, unlike
  // the invalid but decodable texts above, which read as absent.
  create_raw_item(slot_attributes, "{\"v\":1,\"user_id\":\"\xff\xfe\"}", "text/plain");
  auto read = read_shared_record(slot);
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().find("UTF-8"), std::string::npos) << read.error();
}

TEST_F(CredentialStore, ItemStoredAsBytesByAnotherAppReadsAsText) {
  // The bytes are the same as in a normal record and only the declared content type differs, so
  // reading must not depend on that type.
  create_raw_item(slot_attributes, stored_text(), "application/octet-stream");
  auto read = read_shared_record(slot);
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(read.value());
}

TEST(CredentialStoreWithoutDefaultCollection, ReadStoreAndDeleteFail) {
  // Made by hand, since the fixture's keyring comes with a default collection.
  PrivateKeyring keyring{PrivateKeyring::Mode::without_default_collection};
  const CredentialSlot slot = signin_credential_slot();
  auto read = read_shared_record(slot);
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().find("default collection"), std::string::npos) << read.error();
  EXPECT_FALSE(store_shared_record(slot, stored_text()));
  EXPECT_FALSE(delete_shared_record(slot));
  EXPECT_TRUE(items_matching({{"service", "org.ostel.desktop.signin"}}).empty());
}

TEST(CredentialStoreWithoutService, ReadIsAnErrorNotAbsent) {
  // No Secret Service provider on the bus at all.
  const CredentialSlot slot = signin_credential_slot();
  auto read = read_shared_record(slot);
  // The outer result must be false here. An absent record would give a true outer result with an
  // empty value inside, as after a delete.
  EXPECT_FALSE(read);
  EXPECT_FALSE(delete_shared_record(slot));
}

}  // namespace
}  // namespace ostel::signin

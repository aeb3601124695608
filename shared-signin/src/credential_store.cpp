/*
 * Keeps one secret text in the desktop's Secret Service and reads, replaces or deletes it through
 * libsecret. Each of the record functions at the end opens an entry with a connection and session
 * of its own, does one operation and closes the session when the entry goes out of scope. Every
 * operation finds its item through find_one, which searches by attributes, refuses duplicates and
 * unlocks the match. All calls are synchronous and may block, for instance on an unlock prompt.
 */
#include "shared-signin/src/credential_store.h"

#include "base/glib_ptr.h"
#include "base/utf8.h"

#include <gio/gio.h>
// For secret_service_get_session_dbus_path, part of libsecret's "unstable" D-Bus path API
// (unchanged since 0.7); it lets each entry close the session it opened.
#define SECRET_WITH_UNSTABLE 1
// Both macros must be defined before the libsecret header is included, since it tests them.
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include <vector>

#ifndef OSTEL_STORE_CLIENT_NAME
#error "OSTEL_STORE_CLIENT_NAME must name the shell (set by the build)"
#endif
#ifndef OSTEL_STORE_CLIENT_VERSION
#error "OSTEL_STORE_CLIENT_VERSION must be the shell's version (set by the build)"
#endif

namespace ostel::signin {

namespace {

// Written as the "target" attribute of new items; it is also the one target for which find_items
// tries its looser second search.
constexpr const char* default_target = "default";
// The name of the Secret Service's encrypted transfer; open_signin_entry accepts a session with
// exactly this algorithm and no other.
constexpr const char* encrypted_algorithm = "dh-ietf1024-sha256-aes128-cbc-pkcs7";

using SecretValueHolder = base::GUniquePtr<SecretValue, secret_value_unref>;
using HashTableHolder = base::GUniquePtr<GHashTable, g_hash_table_unref>;

// A GList whose elements each own one GObject reference.
void free_object_list(GList* list) { g_list_free_full(list, g_object_unref); }
using ObjectListHolder = base::GUniquePtr<GList, free_object_list>;

// A call can return nothing without setting an error, so the fallback keeps the failure text from
// being empty.
std::string error_text(const base::GErrorPtr& error, const char* fallback) {
  return (error && error.get()->message != nullptr) ? error.message() : fallback;
}

// Attribute tables borrow the texts of the entry; they live only for one call.
HashTableHolder attribute_table(const std::vector<std::pair<const char*, const char*>>& pairs) {
  // Created without free functions: destroying the table leaves the names and values alone, so
  // they must outlive it.
  HashTableHolder table(g_hash_table_new(g_str_hash, g_str_equal));
  for (const auto& [name, value] : pairs) {
    g_hash_table_insert(table.get(), const_cast<char*>(name), const_cast<char*>(value));
  }
  return table;
}

// Takes over the list. Each item gets a reference of its own before the holder drops the list's,
// so the items outlive it. A null list gives an empty vector.
std::vector<base::GRef<SecretItem>> take_items(GList* list) {
  ObjectListHolder owned(list);
  std::vector<base::GRef<SecretItem>> items;
  for (GList* node = owned.get(); node != nullptr; node = node->next) {
    items.push_back(base::ref_gref(SECRET_ITEM(node->data)));
  }
  return items;
}

}  // namespace

struct SigninEntry::Impl {
  CredentialSlot slot;
  std::string target;
  base::GRef<SecretService> service;

  // This body runs before the members are destroyed, so the service is still there to make the
  // call.
  ~Impl() {
    if (!service) return;
    // The service keeps a session for each client until told otherwise; every entry opens
    // its own, so each closes it again.
    const gchar* session = secret_service_get_session_dbus_path(service.get());
    // No session was opened, as when the entry failed before negotiating one.
    if (session == nullptr) return;
    // Closing is best effort: the error is not collected, and the wait ends after 5000 ms.
    base::GUniquePtr<GVariant, g_variant_unref> reply(
        g_dbus_connection_call_sync(g_dbus_proxy_get_connection(G_DBUS_PROXY(service.get())),
                                    g_dbus_proxy_get_name(G_DBUS_PROXY(service.get())), session,
                                    "org.freedesktop.Secret.Session", "Close", nullptr, nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
  }
};

SigninEntry::SigninEntry(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SigninEntry::SigninEntry(SigninEntry&&) noexcept = default;
SigninEntry& SigninEntry::operator=(SigninEntry&&) noexcept = default;
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
SigninEntry::~SigninEntry() = default;

// Both searches match on these texts, so changing either would leave items already stored unfound.
CredentialSlot signin_credential_slot() { return {"org.ostel.desktop.signin", "shared"}; }

// Only a description of the item: no search here looks at it, so a new client version in the label
// does not hide older items.
std::string signin_item_label(const CredentialSlot& slot, std::string_view target) {
  std::string label = slot.username + "@" + slot.service + ":";
  label += target;
  label += " (" OSTEL_STORE_CLIENT_NAME " v" OSTEL_STORE_CLIENT_VERSION ")";
  return label;
}

base::Result<SigninEntry, std::string> open_signin_entry(const CredentialSlot& slot) {
  // Every early return below destroys impl, which also closes a session that was already opened.
  auto impl = std::make_unique<SigninEntry::Impl>();
  impl->slot = slot;
  impl->target = default_target;

  base::GErrorPtr error;
  // A service object of its own, not the process-wide one: nothing of an earlier entry's
  // session or item cache is reused.
  impl->service = base::adopt_gref(secret_service_open_sync(
      SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, nullptr, error.out()));
  if (!impl->service) {
    return base::failure(error_text(error, "cannot reach the Secret Service"));
  }
  // libsecret negotiates the encrypted session and falls back to plain text on its own;
  // the record's secret must not travel in the clear.
  if (!secret_service_ensure_session_sync(impl->service.get(), nullptr, error.out())) {
    return base::failure(error_text(error, "cannot open a Secret Service session"));
  }
  const gchar* algorithm = secret_service_get_session_algorithms(impl->service.get());
  // A missing algorithm name is refused just like a plain-text session, before any secret is sent
  // or read.
  if (algorithm == nullptr || std::string_view(algorithm) != encrypted_algorithm) {
    return base::failure(std::string("the Secret Service offers no encrypted session"));
  }
  return SigninEntry(std::move(impl));
}

namespace {

// The matching items: by service, user name and target anywhere; failing that, items of
// the default collection with the same service and user name, whatever their target.
base::Result<std::vector<base::GRef<SecretItem>>, std::string> find_items(
    SigninEntry::Impl& entry, base::GRef<SecretCollection>* default_collection) {
  base::GErrorPtr error;
  auto exact = attribute_table({{"service", entry.slot.service.c_str()},
                                {"username", entry.slot.username.c_str()},
                                {"target", entry.target.c_str()}});
  // No schema: items of other apps carry no xdg:schema attribute and must match too.
  GList* found = secret_service_search_sync(entry.service.get(), nullptr, exact.get(),
                                            SECRET_SEARCH_ALL, nullptr, error.out());
  // The error decides, not the list: a null list is also how a search without matches ends.
  if (error) {
    return base::failure(error_text(error, "search failed"));
  }
  auto items = take_items(found);
  // With the default target, an empty result goes on to the looser search. Any other target stops
  // here, and default_collection is then left unset.
  if (!items.empty() || entry.target != default_target) {
    return items;
  }
  auto collection = base::adopt_gref(
      secret_collection_for_alias_sync(entry.service.get(), SECRET_COLLECTION_DEFAULT,
                                       SECRET_COLLECTION_NONE, nullptr, error.out()));
  if (!collection) {
    // A null collection without an error means that the alias points to nothing.
    if (error) {
      return base::failure(error_text(error, "cannot look up the default collection"));
    }
    return base::failure(std::string("the Secret Service has no default collection"));
  }
  auto loose = attribute_table(
      {{"service", entry.slot.service.c_str()}, {"username", entry.slot.username.c_str()}});
  found = secret_collection_search_sync(collection.get(), nullptr, loose.get(), SECRET_SEARCH_ALL,
                                        nullptr, error.out());
  if (error) {
    return base::failure(error_text(error, "search failed"));
  }
  // Handed over even when the looser search finds nothing, so that set_entry_secret knows where to
  // create the item.
  if (default_collection != nullptr) {
    *default_collection = std::move(collection);
  }
  return take_items(found);
}

base::Result<void> unlock(SigninEntry::Impl& entry, gpointer object, bool locked) {
  if (!locked) {
    return {};
  }
  base::GErrorPtr error;
  // A one-node list on the stack, which needs no freeing; the object is borrowed from the caller.
  GList objects{object, nullptr, nullptr};
  const gint unlocked =
      secret_service_unlock_sync(entry.service.get(), &objects, nullptr, nullptr, error.out());
  if (error) {
    return base::failure(error_text(error, "unlock failed"));
  }
  // The call can end without an error and still unlock nothing, as when a prompt is dismissed.
  if (unlocked < 1) {
    return base::failure(std::string("the item was not unlocked"));
  }
  return {};
}

// Exactly one match or nothing; several are an error.
base::Result<std::optional<base::GRef<SecretItem>>, std::string> find_one(
    SigninEntry::Impl& entry, base::GRef<SecretCollection>* default_collection) {
  auto items = find_items(entry, default_collection);
  if (!items) {
    return base::failure(items.error());
  }
  auto& list = items.value();
  // Both searches ask for all matches, so duplicates show up here. Two items give "the entry is
  // ambiguous: 2 items match its attributes", rather than one of them being read, overwritten or
  // deleted by chance.
  if (list.size() > 1) {
    return base::failure("the entry is ambiguous: " + std::to_string(list.size()) +
                         " items match its attributes");
  }
  if (list.empty()) {
    return std::optional<base::GRef<SecretItem>>();
  }
  auto item = std::move(list.front());
  // Unlocked here, so that callers get an item they can work on straight away.
  auto opened = unlock(entry, item.get(), secret_item_get_locked(item.get()) != FALSE);
  if (!opened) {
    return base::failure(opened.error());
  }
  return std::optional<base::GRef<SecretItem>>(std::move(item));
}

}  // namespace

// No item is a success with an empty optional; a failure means that the store could not be
// searched or the secret not read.
base::Result<std::optional<std::string>, std::string> read_entry_secret(SigninEntry& entry) {
  auto found = find_one(entry.impl(), nullptr);
  if (!found) {
    return base::failure(found.error());
  }
  if (!found.value()) {
    return std::optional<std::string>();
  }
  SecretItem* item = found.value()->get();
  base::GErrorPtr error;
  // A found item does not bring its secret along; it has to be loaded before
  // secret_item_get_secret can return it.
  if (!secret_item_load_secret_sync(item, nullptr, error.out())) {
    return base::failure(error_text(error, "cannot read the secret"));
  }
  SecretValueHolder value(secret_item_get_secret(item));
  if (!value) {
    return base::failure(std::string("the item has no secret"));
  }
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  // Built with the length, so a NUL byte does not cut the text short.
  std::string text(bytes, length);
  if (!base::is_valid_utf8(text)) {
    return base::failure(std::string("the secret is not valid UTF-8"));
  }
  return std::optional<std::string>(std::move(text));
}

base::Result<void> set_entry_secret(SigninEntry& entry, std::string_view text) {
  auto& impl = entry.impl();
  base::GRef<SecretCollection> collection;
  // The collection is filled in only if the exact search found nothing, which is the only case in
  // which an item may have to be created.
  auto found = find_one(impl, &collection);
  if (!found) {
    return base::failure(found.error());
  }
  SecretValueHolder value(
      secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain"));
  base::GErrorPtr error;
  // An existing item keeps its label and attributes and only its secret changes. One found by the
  // looser search therefore keeps its own target.
  if (found.value()) {
    if (!secret_item_set_secret_sync(found.value()->get(), value.get(), nullptr, error.out())) {
      return base::failure(error_text(error, "cannot replace the secret"));
    }
    return {};
  }
  if (!collection) {
    // Only reachable with a target other than the default, which nothing uses.
    return base::failure(std::string("no collection to create the item in"));
  }
  // find_one unlocks items only, so a locked collection is opened here before something is created
  // in it.
  auto opened =
      unlock(impl, collection.get(), secret_collection_get_locked(collection.get()) != FALSE);
  if (!opened) {
    return base::failure(opened.error());
  }
  // The first three are what the exact search asks for, so the next call finds this item at once.
  // "application" is extra and no search here uses it.
  auto attributes = attribute_table({{"service", impl.slot.service.c_str()},
                                     {"username", impl.slot.username.c_str()},
                                     {"target", impl.target.c_str()},
                                     {"application", OSTEL_STORE_CLIENT_NAME}});
  const std::string label = signin_item_label(impl.slot, impl.target);
  // With the replace flag, an item with the same attributes that appeared since the search is
  // overwritten instead of duplicated, which would make later lookups ambiguous.
  auto created = base::adopt_gref(
      secret_item_create_sync(collection.get(), nullptr, attributes.get(), label.c_str(),
                              value.get(), SECRET_ITEM_CREATE_REPLACE, nullptr, error.out()));
  if (!created) {
    return base::failure(error_text(error, "cannot create the item"));
  }
  return {};
}

// True when an item was deleted, false when there was none; several matches are a failure and
// nothing is deleted.
base::Result<bool, std::string> delete_entry_item(SigninEntry& entry) {
  auto found = find_one(entry.impl(), nullptr);
  if (!found) {
    return base::failure(found.error());
  }
  if (!found.value()) {
    return false;
  }
  base::GErrorPtr error;
  if (!secret_item_delete_sync(found.value()->get(), nullptr, error.out())) {
    return base::failure(error_text(error, "cannot delete the item"));
  }
  return true;
}

base::Result<std::optional<SharedRecord>, std::string> read_shared_record(
    const CredentialSlot& slot) {
  auto entry = open_signin_entry(slot);
  if (!entry) {
    return base::failure(entry.error());
  }
  auto text = read_entry_secret(entry.value());
  if (!text) {
    return base::failure(text.error());
  }
  // Nothing stored is an ordinary answer, kept apart from the failures above.
  if (!text.value()) {
    return std::optional<SharedRecord>();
  }
  return shared_record_from_text(*text.value());
}

// The text is stored as given; it is not checked here to be a readable record.
base::Result<void> store_shared_record(const CredentialSlot& slot, std::string_view text) {
  auto entry = open_signin_entry(slot);
  if (!entry) {
    return base::failure(entry.error());
  }
  return set_entry_secret(entry.value(), text);
}

base::Result<void> delete_shared_record(const CredentialSlot& slot) {
  auto entry = open_signin_entry(slot);
  if (!entry) {
    return base::failure(entry.error());
  }
  // Whether an item existed is dropped: deleting an absent record succeeds, so the call can be
  // repeated.
  auto deleted = delete_entry_item(entry.value());
  if (!deleted) {
    return base::failure(deleted.error());
  }
  return {};
}

}  // namespace ostel::signin

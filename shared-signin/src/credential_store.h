// The shared record's item in the desktop credential store (the Secret Service).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shared-signin/src/record.h"

namespace ostel::signin {

struct CredentialSlot {
  std::string service;
  std::string username;
};

// service "org.ostel.desktop.signin", user name "shared": the one slot there is.
CredentialSlot signin_credential_slot();

// The item's label as every app of the platform writes it.
std::string signin_item_label(const CredentialSlot& slot, std::string_view target);

// An open connection to the Secret Service for one slot and target. Nothing is cached
// beyond its lifetime: each operation below opens a fresh one.
class SigninEntry {
 public:
  struct Impl;
  explicit SigninEntry(std::unique_ptr<Impl> impl);
  SigninEntry(SigninEntry&&) noexcept;
  SigninEntry& operator=(SigninEntry&&) noexcept;
  ~SigninEntry();

  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Error texts are the store client's display texts; callers map them and never show them.
base::Result<SigninEntry, std::string> open_signin_entry(const CredentialSlot& slot);

// The one matching item's secret as text; none when no item matches.
base::Result<std::optional<std::string>, std::string> read_entry_secret(SigninEntry& entry);
// Replaces the one matching item's secret, or creates the item in the default collection.
base::Result<void> set_entry_secret(SigninEntry& entry, std::string_view text);
// Deletes the one matching item; false when none matched.
base::Result<bool, std::string> delete_entry_item(SigninEntry& entry);

// A valid record, none (no item, or a text that does not read as a valid record), or an
// error when the store could not be used.
base::Result<std::optional<SharedRecord>, std::string> read_shared_record(
    const CredentialSlot& slot);
base::Result<void> store_shared_record(const CredentialSlot& slot, std::string_view text);
// Success also when there was no item.
base::Result<void> delete_shared_record(const CredentialSlot& slot);

}  // namespace ostel::signin

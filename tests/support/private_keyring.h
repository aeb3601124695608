// A private Secret Service for one test: gnome-keyring in a temporary HOME, on the test
// process's own D-Bus session.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ostel::signin::testing {

class PrivateKeyring {
 public:
  enum class Mode {
    with_default_collection,    // unlocked with a password: the "login" collection is the default
    without_default_collection  // no keyring file and no unlock: only the session collection
  };

  explicit PrivateKeyring(Mode mode);
  ~PrivateKeyring();
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  const std::string& root() const { return root_; }

 private:
  std::string root_;
  pid_t daemon_ = -1;
};

// Runs secret-tool (another Secret Service client, which writes no xdg:schema attribute).
// Returns its exit status.
int secret_tool(const std::vector<std::string>& args, const std::string& input = {});

// What another app sees of one item, read over D-Bus with a plain session.
struct ItemView {
  std::string path;
  std::string label;
  std::map<std::string, std::string> attributes;
  std::string secret;
  std::string content_type;
};

// Every item (locked or not) whose attributes include the given ones.
std::vector<ItemView> items_matching(const std::map<std::string, std::string>& attributes);

// Creates an item over D-Bus with raw secret bytes, as an app of another language might.
void create_raw_item(const std::map<std::string, std::string>& attributes,
                     const std::string& secret, const std::string& content_type);

// Runs the test binary again inside its own dbus-run-session, unless already there.
// Call first in main().
void reexec_on_private_bus(int argc, char** argv);

}  // namespace ostel::signin::testing

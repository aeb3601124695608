/*
 * Gives tests a Secret Service of their own and reads and writes its items by raw D-Bus calls or
 * the secret-tool program. reexec_on_private_bus() comes first: it starts the test binary again
 * under dbus-run-session, and the rest talks to the session bus the process then has. A
 * PrivateKeyring runs gnome-keyring-daemon on that bus, with its home in a temporary directory,
 * until it is destroyed. The D-Bus item helpers go through call(), which uses the one connection
 * kept by bus() and turns errors into exceptions; they need a running keyring.
 */
#include "tests/support/private_keyring.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace ostel::signin::testing {

namespace {

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantHolder = std::unique_ptr<GVariant, VariantUnref>;

GDBusConnection* bus() {
  static GDBusConnection* kept = nullptr;  // held for the life of the test process
  if (kept != nullptr) return kept;
  GError* error = nullptr;
  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (connection == nullptr) {
    std::string text = error ? error->message : "no session bus";
    g_clear_error(&error);
    throw std::runtime_error(text);
  }
  kept = connection;
  return connection;
}

// The GVariant in parameters may be floating: the D-Bus call takes it over, so callers pass a
// fresh g_variant_new() and free nothing. An error throws with the method's name in front, or with
// may_fail gives a null holder. The reply is awaited for 5 s at most.
VariantHolder call(const char* path, const char* interface, const char* method,
                   GVariant* parameters, bool may_fail = false) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus(), "org.freedesktop.secrets", path, interface,
                                                method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                5000, nullptr, &error);
  if (reply == nullptr) {
    std::string text = error ? error->message : "call failed";
    g_clear_error(&error);
    if (may_fail) return nullptr;
    throw std::runtime_error(std::string(method) + ": " + text);
  }
  return VariantHolder(reply);
}

std::string property_string(const char* path, const char* name) {
  auto reply = call(path, "org.freedesktop.DBus.Properties", "Get",
                    g_variant_new("(ss)", "org.freedesktop.Secret.Item", name));
  GVariant* boxed = nullptr;
  g_variant_get(reply.get(), "(v)", &boxed);
  VariantHolder value(boxed);
  // The text belongs to value, so the returned std::string has to copy it before the holder lets
  // go.
  return g_variant_get_string(value.get(), nullptr);
}

std::map<std::string, std::string> property_attributes(const char* path) {
  auto reply = call(path, "org.freedesktop.DBus.Properties", "Get",
                    g_variant_new("(ss)", "org.freedesktop.Secret.Item", "Attributes"));
  GVariant* boxed = nullptr;
  g_variant_get(reply.get(), "(v)", &boxed);
  VariantHolder value(boxed);
  std::map<std::string, std::string> out;
  GVariantIter iter;
  g_variant_iter_init(&iter, value.get());
  const gchar* k = nullptr;
  const gchar* v = nullptr;
  while (g_variant_iter_next(&iter, "{&s&s}", &k, &v)) out[k] = v;
  return out;
}

// Opens a session with the "plain" algorithm, under which secrets cross the bus unencrypted, so
// the callers can read and write their bytes directly. The reply also carries an output value,
// which is held just to be freed.
std::string plain_session() {
  auto reply = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
                    g_variant_new("(sv)", "plain", g_variant_new_string("")));
  GVariant* output = nullptr;
  const gchar* session = nullptr;
  g_variant_get(reply.get(), "(v&o)", &output, &session);
  VariantHolder keep(output);
  return session;
}

GVariant* attribute_dict(const std::map<std::string, std::string>& attributes) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
  for (const auto& [k, v] : attributes)
    g_variant_builder_add(&builder, "{ss}", k.c_str(), v.c_str());
  return g_variant_builder_end(&builder);
}

GVariant* bytes(const std::string& data) {
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, data.data(), data.size(), 1);
}

// ReadAlias answers the path "/" when no collection has the alias. An error counts as not ready,
// since the daemon may still be starting while the constructor polls this.
bool default_alias_ready() {
  auto reply = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "ReadAlias",
                    g_variant_new("(s)", "default"), true);
  if (!reply) return false;
  const gchar* path = nullptr;
  g_variant_get(reply.get(), "(&o)", &path);
  return std::strcmp(path, "/") != 0;
}

// Asks the bus itself rather than the service, so it gets an answer, false, while no daemon runs.
bool service_owned() {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  g_clear_error(&error);
  if (reply == nullptr) return false;
  VariantHolder keep(reply);
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  return owned != FALSE;
}

}  // namespace

PrivateKeyring::PrivateKeyring(Mode mode) {
  char pattern[] = "/tmp/ostel-keyring-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  for (const char* sub : {"/home", "/data", "/config", "/cache"}) {
    std::filesystem::create_directories(root_ + sub);
  }
  std::filesystem::create_directories(root_ + "/run");
  chmod((root_ + "/run").c_str(), 0700);

  int input[2];
  if (pipe(input) != 0) throw std::runtime_error("pipe failed");
  const bool unlock = mode == Mode::with_default_collection;
  daemon_ = fork();
  if (daemon_ == 0) {
    dup2(input[0], 0);
    close(input[0]);
    close(input[1]);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    setenv("HOME", (root_ + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    if (unlock) {
      execlp("gnome-keyring-daemon", "gnome-keyring-daemon", "--foreground", "--components=secrets",
             "--unlock", static_cast<char*>(nullptr));
    } else {
      execlp("gnome-keyring-daemon", "gnome-keyring-daemon", "--foreground", "--components=secrets",
             static_cast<char*>(nullptr));
    }
    // Reached when the daemon can't be run. The constructor doesn't look at this status; it gives
    // up when the wait below runs out.
    _exit(127);
  }
  close(input[0]);
  if (unlock) {
    // gnome-keyring creates the "login" collection, and the default alias, from this.
    const char password[] = "test-password";
    (void)!write(input[1], password, sizeof password - 1);
  }
  // Closing the last write end ends the daemon's input, which in the unlock mode comes right after
  // the 13 bytes of the password, sent without a newline or the closing NUL.
  close(input[1]);

  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // Owning the name isn't enough in the unlock mode: the default collection may appear later, and
  // create_raw_item() needs it. The check is repeated every 50 ms for about 15 s.
  while (!(service_owned() && (!unlock || default_alias_ready()))) {
    if (std::chrono::steady_clock::now() > give_up) {
      throw std::runtime_error("gnome-keyring-daemon did not come up");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

PrivateKeyring::~PrivateKeyring() {
  if (daemon_ > 0) {
    kill(daemon_, SIGTERM);
    int status = 0;
    waitpid(daemon_, &status, 0);
    // The next keyring may take the name only once this one has let go of it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (service_owned() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // The error_code overload reports a failure without throwing, which a destructor must not do.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

// Returns the tool's exit status, 127 when it can't be run, and -1 when the pipe fails or a signal
// ends the tool.
int secret_tool(const std::vector<std::string>& args, const std::string& input) {
  int in[2];
  if (pipe(in) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], 0);
    close(in[0]);
    close(in[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("secret-tool"));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp("secret-tool", argv.data());
    _exit(127);
  }
  close(in[0]);
  (void)!write(in[1], input.data(), input.size());
  // A tool that reads to the end of its input would otherwise not finish, and waitpid() would
  // hang.
  close(in[1]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<ItemView> items_matching(const std::map<std::string, std::string>& attributes) {
  auto reply = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "SearchItems",
                    g_variant_new("(@a{ss})", attribute_dict(attributes)));
  std::vector<std::string> paths;
  GVariantIter* unlocked = nullptr;
  GVariantIter* locked = nullptr;
  g_variant_get(reply.get(), "(aoao)", &unlocked, &locked);
  const gchar* path = nullptr;
  while (g_variant_iter_next(unlocked, "&o", &path)) paths.emplace_back(path);
  while (g_variant_iter_next(locked, "&o", &path)) paths.emplace_back(path);
  g_variant_iter_free(unlocked);
  g_variant_iter_free(locked);

  const std::string session = plain_session();
  std::vector<ItemView> items;
  for (const auto& p : paths) {
    ItemView view;
    view.path = p;
    view.label = property_string(p.c_str(), "Label");
    view.attributes = property_attributes(p.c_str());
    // Locked items are listed as well; if GetSecret fails for one, its label and attributes are
    // still returned and its secret is left unset.
    auto secret = call(p.c_str(), "org.freedesktop.Secret.Item", "GetSecret",
                       g_variant_new("(o)", session.c_str()), true);
    if (secret) {
      // The reply wraps one (oayays) struct: session at 0, parameters at 1, the secret's bytes at
      // 2 and its content type at 3.
      GVariant* inner = g_variant_get_child_value(secret.get(), 0);
      VariantHolder keep(inner);
      GVariant* value = g_variant_get_child_value(inner, 2);
      VariantHolder keep_value(value);
      gsize n = 0;
      const void* data = g_variant_get_fixed_array(value, &n, 1);
      view.secret.assign(static_cast<const char*>(data), n);
      GVariant* type = g_variant_get_child_value(inner, 3);
      VariantHolder keep_type(type);
      view.content_type = g_variant_get_string(type, nullptr);
    }
    items.push_back(std::move(view));
  }
  return items;
}

// Writes an item straight through D-Bus, so a test chooses the attributes, bytes and content type
// itself. Needs a keyring with a default collection. The final FALSE asks the service not to
// replace, so a second call with the same attributes adds another item.
void create_raw_item(const std::map<std::string, std::string>& attributes,
                     const std::string& secret, const std::string& content_type) {
  auto alias = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "ReadAlias",
                    g_variant_new("(s)", "default"));
  const gchar* collection = nullptr;
  g_variant_get(alias.get(), "(&o)", &collection);
  const std::string collection_path = collection;
  const std::string session = plain_session();

  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&props, "{sv}", "org.freedesktop.Secret.Item.Label",
                        g_variant_new_string("raw item"));
  g_variant_builder_add(&props, "{sv}", "org.freedesktop.Secret.Item.Attributes",
                        attribute_dict(attributes));
  GVariant* secret_struct =
      g_variant_new("(o@ay@ays)", session.c_str(), bytes(""), bytes(secret), content_type.c_str());
  call(collection_path.c_str(), "org.freedesktop.Secret.Collection", "CreateItem",
       g_variant_new("(@a{sv}@(oayays)b)", g_variant_builder_end(&props), secret_struct, FALSE));
}

// Call it before InitGoogleTest(), which takes the flags it knows out of argv; the second run
// needs them. The first run ends here, in execvp() or exit(1), unless it just lists the tests; the
// second finds the variable set and returns.
void reexec_on_private_bus(int argc, char** argv) {
  if (std::getenv("OSTEL_TEST_PRIVATE_BUS") != nullptr) {
    // The bus has read its configuration by now.
    if (const char* config = std::getenv("OSTEL_TEST_BUS_CONFIG")) unlink(config);
    return;
  }
  for (int i = 1; i < argc; ++i) {
    // Listing the tests needs no bus.
    if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) return;
  }
  // Set before the exec, so the second run inherits it; without it the binary would start itself
  // again without end.
  setenv("OSTEL_TEST_PRIVATE_BUS", "1", 1);
  // A session bus that activates no services: a Secret Service appears only when a test
  // starts one, never the user's own keyring.
  char config_path[] = "/tmp/ostel-test-bus-XXXXXX.conf";
  // 5 is the length of ".conf", which mkstemps() leaves in place after the six characters it fills
  // in.
  const int config_fd = mkstemps(config_path, 5);
  if (config_fd < 0) {
    std::perror("mkstemps");
    std::exit(1);
  }
  const std::string config =
      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
      "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
      "<busconfig><type>session</type><keep_umask/><listen>unix:tmpdir=/tmp</listen>"
      "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
      "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
      "</busconfig>\n";
  (void)!write(config_fd, config.data(), config.size());
  close(config_fd);
  setenv("OSTEL_TEST_BUS_CONFIG", config_path, 1);
  const std::string config_arg = std::string("--config-file=") + config_path;
  char self[4096];
  // readlink() adds no NUL, so one byte is kept back for it. The link names the running binary
  // whatever argv[0] or the working directory is.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    std::perror("readlink /proc/self/exe");
    std::exit(1);
  }
  self[n] = '\0';
  std::vector<char*> args;
  args.push_back(const_cast<char*>("dbus-run-session"));
  args.push_back(const_cast<char*>(config_arg.c_str()));
  args.push_back(const_cast<char*>("--"));
  args.push_back(self);
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  execvp("dbus-run-session", args.data());
  std::perror("dbus-run-session");
  std::exit(1);
}

}  // namespace ostel::signin::testing

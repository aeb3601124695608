#include "src/main/update_commands.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "framework/main_thread.h"
#include "src/main/child_reaper.h"
#include "src/main/os_error.h"
#include "src/main/unicode_text.h"

extern char** environ;

namespace ostel::shell {
namespace {

bool is_name_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool ends_with_any(std::string_view name, std::initializer_list<std::string_view> suffixes) {
  for (auto suffix : suffixes) {
    if (name.ends_with(suffix)) return true;
  }
  return false;
}

// The 6-bit value of a base64 character; -1 for a byte outside the standard alphabet.
int base64_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

fw::Error os_error(int error_number) { return fw::Error{os_error_text(error_number)}; }

// Creates the folder and its missing parents (mode 0777 before the creation mask); an
// existing directory is fine. 0, or the errno of the failure.
int create_folder_with_parents(const std::filesystem::path& folder) {
  if (folder.empty()) return 0;
  if (mkdir(folder.c_str(), 0777) == 0) return 0;
  int error = errno;
  if (error == ENOENT) {
    const auto parent = folder.parent_path();
    if (parent != folder) {
      if (int parent_error = create_folder_with_parents(parent); parent_error != 0) {
        return parent_error;
      }
    }
    if (mkdir(folder.c_str(), 0777) == 0) return 0;
    error = errno;
  }
  struct stat info {};
  if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return 0;
  return error;
}

int open_retrying(const char* path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = open(path, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// 0, or the errno of the failed write; bytes written before a failure stay written.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  bool have_actions = false;
  bool have_attributes = false;
  ~SpawnSetup() {
    if (have_actions) posix_spawn_file_actions_destroy(&actions);
    if (have_attributes) posix_spawnattr_destroy(&attributes);
  }
};

}  // namespace

std::string clean_installer_name(std::string_view filename) {
  const auto last_separator = filename.find_last_of("/\\");
  if (last_separator != std::string_view::npos) filename.remove_prefix(last_separator + 1);
  std::string cleaned;
  for (char c : filename) {
    if (is_name_character(c)) cleaned.push_back(c);
  }
  const auto first = cleaned.find_first_not_of('.');
  if (first == std::string::npos) return {};
  const auto last = cleaned.find_last_not_of('.');
  return cleaned.substr(first, last - first + 1);
}

bool is_supported_installer_name(std::string_view cleaned) {
  return ends_with_any(ascii_lower(cleaned), {".exe", ".msi", ".appimage", ".deb"});
}

InstallerKind installer_kind(std::string_view file_name) {
  const std::string lower = ascii_lower(file_name);
  if (ends_with_any(lower, {".exe", ".msi"})) return InstallerKind::silent_setup;
  if (lower.ends_with(".appimage")) return InstallerKind::appimage;
  return InstallerKind::system_open;
}

std::optional<std::string> decode_update_chunk(std::string_view data) {
  std::string bytes;
  bytes.reserve(data.size() / 4 * 3 + 3);
  std::uint32_t bits = 0;
  int held = 0;
  for (char c : data) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '=') break;
    const int value = base64_value(static_cast<unsigned char>(c));
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes.push_back(static_cast<char>((bits >> held) & 0xFFu));
    }
    bits &= (1u << held) - 1u;  // keep only the bits not yet output
  }
  return bytes;
}

std::int32_t progress_percent(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return -1;
  const double ratio = static_cast<double>(received) / static_cast<double>(total) * 100.0;
  return static_cast<std::int32_t>(std::min(std::round(ratio), 100.0));
}

nlohmann::ordered_json update_progress_payload(const UpdateProgress& progress) {
  // The members in this order: pages and other apps read the event as written.
  return nlohmann::ordered_json{
      {"received", progress.received},
      {"total", progress.total},
      {"percent", progress.percent},
  };
}

std::string download_folder() {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::filesystem::path base = tmpdir != nullptr ? tmpdir : "/tmp";
  return (base / kDownloadFolderName).string();
}

InstallerLaunch installer_launch(InstallerKind kind, const std::string& path) {
  switch (kind) {
    case InstallerKind::silent_setup:
      return {path, {path, "/S", "/UPDATE", "/R"}, false};
    case InstallerKind::appimage:
      return {path, {path}, false};
    case InstallerKind::system_open:
      return {"xdg-open", {"xdg-open", path}, true};
  }
  return {"xdg-open", {"xdg-open", path}, true};
}

fw::Result<pid_t> start_installer(const InstallerLaunch& launch) {
  SpawnSetup setup;
  if (int error = posix_spawn_file_actions_init(&setup.actions); error != 0) return os_error(error);
  setup.have_actions = true;
  if (int error = posix_spawnattr_init(&setup.attributes); error != 0) return os_error(error);
  setup.have_attributes = true;

  if (int error =
          posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      error != 0) {
    return os_error(error);
  }
  if (int error = posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
      error != 0) {
    return os_error(error);
  }
  // The shell ignores SIGPIPE, and an ignored signal stays ignored across exec; the
  // installer gets the default disposition and no blocked signals.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t no_mask;
  sigemptyset(&no_mask);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setsigmask(&setup.attributes, &no_mask);
  posix_spawnattr_setflags(&setup.attributes,
                           static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));

  std::vector<char*> argv;
  argv.reserve(launch.argv.size() + 1);
  for (const auto& argument : launch.argv) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawn reports a failed exec to the caller, so a missing or non-executable
  // installer is an error here and not a silent child exit.
  const int error = launch.search_path ? posix_spawnp(&pid, launch.program.c_str(), &setup.actions,
                                                      &setup.attributes, argv.data(), environ)
                                       : posix_spawn(&pid, launch.program.c_str(), &setup.actions,
                                                     &setup.attributes, argv.data(), environ);
  if (error != 0) return os_error(error);
  reap_in_background(pid);
  return pid;
}

std::string path_text(std::string_view path) {
  std::string text;
  text.reserve(path.size());
  for (std::size_t offset = 0; offset < path.size();) {
    const Utf8Char step = decode_utf8_char(path, offset);
    if (step.valid) {
      text.append(path.substr(offset, step.size));
    } else {
      text.append("\xEF\xBF\xBD");
    }
    offset += step.size;
  }
  return text;
}

fw::Result<std::string> update_begin(UpdateSlot& slot, std::string_view filename,
                                     std::optional<std::uint64_t> total) {
  const std::string cleaned = clean_installer_name(filename);
  if (cleaned.empty() || cleaned.size() > kMaxInstallerNameLength) {
    return fw::Error{std::string(kBadInstallerName)};
  }
  if (!is_supported_installer_name(cleaned)) {
    return fw::Error{std::string(kUnsupportedInstallerKind)};
  }

  const std::filesystem::path folder = download_folder();
  if (int error = create_folder_with_parents(folder); error != 0) return os_error(error);
  struct stat folder_info {};
  if (lstat(folder.c_str(), &folder_info) != 0) return os_error(errno);
  if (!S_ISDIR(folder_info.st_mode) || folder_info.st_uid != geteuid()) {
    return fw::Error{std::string(kForeignDownloadFolder)};
  }

  const std::string path = (folder / cleaned).string();
  // O_NOFOLLOW: a link planted under the installer's name must not send the bytes, or
  // later the start, to a file outside the folder.
  const int fd =
      open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return os_error(errno);
  close(fd);

  {
    std::lock_guard lock(slot.mutex);
    slot.pending = PendingUpdate{path, total.value_or(0), 0};
  }
  return path;
}

fw::Result<std::uint64_t> update_chunk(UpdateSlot& slot, std::string_view data,
                                       const std::function<void(const UpdateProgress&)>& emit) {
  const auto bytes = decode_update_chunk(data);
  if (!bytes) return fw::Error{std::string(kBadBase64)};

  UpdateProgress progress;
  {
    std::lock_guard lock(slot.mutex);
    if (!slot.pending) return fw::Error{std::string(kNoDownloadInProgress)};
    PendingUpdate& pending = *slot.pending;
    const int fd =
        open_retrying(pending.path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return os_error(errno);
    const int error = write_all(fd, *bytes);
    close(fd);
    if (error != 0) return os_error(error);
    pending.received += bytes->size();
    progress.received = pending.received;
    progress.total = pending.total;
  }
  progress.percent = progress_percent(progress.received, progress.total);
  if (emit) emit(progress);
  return progress.received;
}

fw::Result<std::string> update_install(UpdateSlot& slot, const std::function<void()>& after_start) {
  PendingUpdate pending;
  {
    std::lock_guard lock(slot.mutex);
    if (!slot.pending) return fw::Error{std::string(kNoDownloadInProgress)};
    pending = *slot.pending;
  }

  struct stat info {};
  if (stat(pending.path.c_str(), &info) != 0 || info.st_size <= 0 ||
      static_cast<std::uint64_t>(info.st_size) != pending.received) {
    return fw::Error{std::string(kIncompleteDownload)};
  }
  if (pending.total != 0 && pending.total != pending.received) {
    return fw::Error{std::string(kSizeMismatch)};
  }

  const InstallerKind kind =
      installer_kind(std::filesystem::path(pending.path).filename().string());
  if (kind == InstallerKind::appimage) {
    struct stat current {};
    if (stat(pending.path.c_str(), &current) == 0) (void)chmod(pending.path.c_str(), 0755);
  }

  auto started = start_installer(installer_launch(kind, pending.path));
  if (!started) return fw::Error{std::string(kFailedToStartInstaller) + started.error()};
  if (after_start) after_start();
  return pending.path;
}

void emit_update_progress(fw::Application& app, const UpdateProgress& progress) {
  app.emit(std::string(kUpdateProgressEvent), update_progress_payload(progress));
}

void exit_after_update_launch(const std::shared_ptr<fw::Application>& app) {
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  if (fw::post_to_main([app] { app->exit(0); })) return;
  // The loop has ended, so the main thread is already on its way out through std::exit;
  // a second std::exit from here would race its clean-up. Flush and end with status 0.
  std::fflush(nullptr);
  std::_Exit(0);
}

fw::Result<fw::Json> ostel_update_begin(UpdateSlot& slot, std::string_view filename,
                                        std::optional<std::uint64_t> total) {
  auto path = update_begin(slot, filename, total);
  if (!path) return fw::Error{path.error()};
  return fw::Json(path_text(path.value()));
}

fw::Result<fw::Json> ostel_update_chunk(fw::Application& app, UpdateSlot& slot,
                                        std::string_view data) {
  auto received = update_chunk(
      slot, data, [&app](const UpdateProgress& progress) { emit_update_progress(app, progress); });
  if (!received) return fw::Error{received.error()};
  return fw::Json(received.value());
}

fw::Result<fw::Json> ostel_update_install(const std::shared_ptr<fw::Application>& app,
                                          UpdateSlot& slot) {
  auto path = update_install(slot, [&app] {
    try {
      std::thread([app] { exit_after_update_launch(app); }).detach();
    } catch (const std::system_error&) {
      // The installer already runs and expects the shell to go: ask for the exit now.
      app->exit(0);
    }
  });
  if (!path) return fw::Error{path.error()};
  return fw::Json(path_text(path.value()));
}

}  // namespace ostel::shell

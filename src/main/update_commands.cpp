#include "src/main/update_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "base/ascii.h"
#include "base/os_error.h"
#include "base/spawn.h"
#include "base/unique_fd.h"
#include "base/utf8.h"
#include "framework/main_thread.h"
#include "src/main/child_reaper.h"

namespace ostel::shell {
namespace {

bool is_name_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

bool ends_with_any(std::string_view name, std::initializer_list<std::string_view> suffixes) {
  for (auto suffix : suffixes) {
    if (name.ends_with(suffix)) return true;
  }
  return false;
}

// The value of each byte in a chunk: 0 to 63 for the standard alphabet, else one of these.
constexpr unsigned char kInvalid = 0xFF, kBlank = 0xFE, kEnd = 0xFD;
constexpr std::array<unsigned char, 256> chunk_alphabet() {
  std::array<unsigned char, 256> table{};
  table.fill(kInvalid);
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
  }
  for (char blank : {' ', '\t', '\n', '\r'}) table[static_cast<unsigned char>(blank)] = kBlank;
  table['='] = kEnd;
  return table;
}
constexpr auto kChunkAlphabet = chunk_alphabet();

// The alphabet's values already shifted to their place in a group of four letters, with the
// top bit set for every other byte: four lookups and an OR give a group's 24 bits and
// whether all four were letters.
constexpr std::uint32_t kNotALetter = 0x80000000u;
constexpr std::array<std::uint32_t, 256> shifted_alphabet(int shift) {
  std::array<std::uint32_t, 256> table{};
  for (std::size_t c = 0; c < table.size(); ++c) {
    table[c] = kChunkAlphabet[c] < 64 ? std::uint32_t{kChunkAlphabet[c]} << shift : kNotALetter;
  }
  return table;
}
constexpr auto kLetter0 = shifted_alphabet(18), kLetter1 = shifted_alphabet(12),
               kLetter2 = shifted_alphabet(6), kLetter3 = shifted_alphabet(0);

std::uint32_t letter_group(const unsigned char* at) {
  return kLetter0[at[0]] | kLetter1[at[1]] | kLetter2[at[2]] | kLetter3[at[3]];
}

fw::Error os_error(int error_number) { return fw::Error{base::os_error_text(error_number)}; }

// Creates the folder with `mode` and its missing parents with 0777, both before the creation
// mask; an existing directory is fine. 0, or the errno of the
// failure; `created` tells whether the folder itself was made here.
int create_folder_with_parents(const std::filesystem::path& folder, mode_t mode, bool& created) {
  created = false;
  if (folder.empty()) return 0;
  if (mkdir(folder.c_str(), mode) == 0) {
    created = true;
    return 0;
  }
  int error = errno;
  if (error == ENOENT) {
    const auto parent = folder.parent_path();
    if (parent != folder) {
      bool parent_created = false;
      if (int parent_error = create_folder_with_parents(parent, 0777, parent_created);
          parent_error != 0) {
        return parent_error;
      }
    }
    if (mkdir(folder.c_str(), mode) == 0) {
      created = true;
      return 0;
    }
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

int openat_retrying(int folder, const char* name, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = openat(folder, name, flags, mode);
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

// The download folder, opened without following a link, and only when it is a directory of
// this user that nobody else may write to: in a shared temporary directory another user
// could otherwise swap the installer between its download and its start.
fw::Result<base::UniqueFd> open_download_folder(const std::filesystem::path& folder) {
  base::UniqueFd fd(open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ELOOP || errno == ENOTDIR) return fw::Error{std::string(kForeignDownloadFolder)};
    return os_error(errno);
  }
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return os_error(errno);
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 022) != 0) {
    return fw::Error{std::string(kForeignDownloadFolder)};
  }
  return fd;
}

struct DownloadPath {
  std::filesystem::path folder;
  std::string name;
};
DownloadPath split_download_path(const std::string& path) {
  const std::filesystem::path full(path);
  return {full.parent_path(), full.filename().string()};
}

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
  return ends_with_any(base::ascii_lower(cleaned), {".exe", ".msi", ".appimage", ".deb"});
}

InstallerKind installer_kind(std::string_view file_name) {
  const std::string lower = base::ascii_lower(file_name);
  if (ends_with_any(lower, {".exe", ".msi"})) return InstallerKind::silent_setup;
  if (lower.ends_with(".appimage")) return InstallerKind::appimage;
  return InstallerKind::system_open;
}

ChunkDecode decode_update_chunk_into(std::string_view data, std::size_t piece_size,
                                     const ChunkSink& write) {
  piece_size = std::max<std::size_t>(piece_size, 3);
  const auto piece = std::make_unique_for_overwrite<char[]>(piece_size);
  std::size_t filled = 0;
  ChunkDecode result;
  auto flush = [&] {
    if (filled != 0 && result.write_error == 0) {
      result.write_error = write(std::string_view(piece.get(), filled));
      if (result.write_error == 0) result.bytes += filled;
    }
    filled = 0;
  };

  const auto* at = reinterpret_cast<const unsigned char*>(data.data());
  const auto* const end = at + data.size();
  std::uint32_t bits = 0;  // the bits not yet output, `held` of them
  int held = 0;
  while (at < end) {
    // Letters of the alphabet with no bits held go in groups: eight letters are six bytes,
    // four are three, taken at once (the common case). Blanks, "=" and bad bytes go one at a
    // time below.
    if (held == 0 && end - at >= 4) {
      const std::uint32_t first = letter_group(at);
      if ((first & kNotALetter) == 0) {
        const std::uint32_t second = end - at >= 8 ? letter_group(at + 4) : kNotALetter;
        const std::size_t bytes = (second & kNotALetter) == 0 && piece_size >= 6 ? 6 : 3;
        if (piece_size - filled < bytes) flush();
        const std::uint64_t group = bytes == 6 ? std::uint64_t{first} << 24 | second : first;
        for (std::size_t i = 0; i < bytes; ++i)
          piece[filled + i] = static_cast<char>(group >> (8 * (bytes - 1 - i)));
        filled += bytes;
        at += bytes / 3 * 4;
        continue;
      }
    }
    const unsigned char value = kChunkAlphabet[*at++];
    if (value < 64) {
      bits = (bits << 6) | value;
      held += 6;
      if (held >= 8) {
        held -= 8;
        if (filled == piece_size) flush();
        piece[filled++] = static_cast<char>(bits >> held);
        bits &= (1u << held) - 1u;
      }
    } else if (value == kEnd) {
      break;
    } else if (value == kInvalid) {
      result.valid = false;
      return result;
    }
  }
  flush();
  return result;
}

std::optional<std::string> decode_update_chunk(std::string_view data) {
  std::string bytes;
  bytes.reserve(data.size() / 4 * 3 + 3);
  const auto decoded =
      decode_update_chunk_into(data, kUpdateWritePiece, [&](std::string_view piece) {
        bytes.append(piece);
        return 0;
      });
  if (!decoded.valid) return std::nullopt;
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

fw::Result<pid_t> start_installer(const CheckedInstaller& installer) {
  const InstallerLaunch launch = installer_launch(installer.kind, installer.path);
  base::SpawnRequest request{.program = launch.program,
                             .argv = launch.argv,
                             .search_path = launch.search_path,
                             .discard_output = true};
  if (launch.search_path) {
    // The opener gets a path and opens it later; it is handed over only while that path
    // still names the file that was checked.
    struct stat now {};
    if (stat(installer.path.c_str(), &now) != 0) return os_error(errno);
    if (now.st_dev != installer.device || now.st_ino != installer.inode) {
      return fw::Error{std::string(kInstallerReplaced)};
    }
  } else {
    // The checked file itself runs, through its open descriptor, whatever the path names now.
    request.program = "/proc/self/fd/" + std::to_string(installer.file.get());
    request.exec_fd = installer.file.get();
  }
  pid_t pid = 0;
  if (int error = base::spawn_child(request, pid); error != 0) return os_error(error);
  reap_in_background(pid);
  return pid;
}

std::string path_text(std::string_view path) { return base::utf8_make_valid(path); }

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
  bool created = false;
  if (int error = create_folder_with_parents(folder, 0700, created); error != 0) {
    return os_error(error);
  }
  auto folder_fd = open_download_folder(folder);
  if (!folder_fd) return fw::Error{folder_fd.error()};
  // The creation mask may have taken bits the owner needs; it never adds any.
  if (created && fchmod(folder_fd.value().get(), 0700) != 0) return os_error(errno);

  // A file left under the name (an earlier download, or whatever was planted while the
  // folder was someone else's) is removed, never opened: the new file is always our own.
  if (unlinkat(folder_fd.value().get(), cleaned.c_str(), 0) != 0 && errno != ENOENT) {
    return os_error(errno);
  }
  base::UniqueFd file(openat_retrying(folder_fd.value().get(), cleaned.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.valid()) return os_error(errno);
  if (fchmod(file.get(), 0600) != 0) return os_error(errno);

  const std::string path = (folder / cleaned).string();
  {
    std::lock_guard lock(slot.mutex);
    slot.pending = PendingUpdate{path, total.value_or(0), 0};
  }
  return path;
}

fw::Result<std::uint64_t> update_chunk(UpdateSlot& slot, std::string_view data,
                                       const std::function<void(const UpdateProgress&)>& emit) {
  // The chunk is decoded straight into the file, so a bad one is only found while it is
  // written. Its verdict still comes first: a failure met before the decode (no download,
  // no file) reads the text once more to see whether the chunk was bad, and a bad chunk
  // takes back what it wrote.
  auto unless_bad = [data](fw::Error error) {
    const bool valid =
        decode_update_chunk_into(data, kUpdateWritePiece, [](std::string_view) { return 0; }).valid;
    return valid ? std::move(error) : fw::Error{std::string(kBadBase64)};
  };

  UpdateProgress progress;
  {
    // Held over the decode, which is part of the write here; the commands all run on the
    // main thread, so nothing waits for it.
    std::lock_guard lock(slot.mutex);
    if (!slot.pending) return unless_bad(fw::Error{std::string(kNoDownloadInProgress)});
    PendingUpdate& pending = *slot.pending;
    const DownloadPath where = split_download_path(pending.path);
    auto folder_fd = open_download_folder(where.folder);
    if (!folder_fd) return unless_bad(fw::Error{folder_fd.error()});
    base::UniqueFd file(openat_retrying(folder_fd.value().get(), where.name.c_str(),
                                        O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid()) return unless_bad(os_error(errno));
    struct stat before {};
    if (fstat(file.get(), &before) != 0) return unless_bad(os_error(errno));

    const ChunkDecode decoded = decode_update_chunk_into(
        data, kUpdateWritePiece,
        [&file](std::string_view piece) { return write_all(file.get(), piece); });
    if (!decoded.valid) {
      // Nothing of a bad chunk stays. Should the truncation itself fail, the file's size no
      // longer matches `received` and install refuses it as incomplete.
      if (ftruncate(file.get(), before.st_size) != 0) {
        // Nothing more to do: install checks the size.
      }
      return fw::Error{std::string(kBadBase64)};
    }
    if (decoded.write_error != 0) return os_error(decoded.write_error);
    pending.received += decoded.bytes;
    progress.received = pending.received;
    progress.total = pending.total;
  }
  progress.percent = progress_percent(progress.received, progress.total);
  if (emit) emit(progress);
  return progress.received;
}

fw::Result<CheckedInstaller> check_installer(const PendingUpdate& pending) {
  const DownloadPath where = split_download_path(pending.path);
  auto folder_fd = open_download_folder(where.folder);
  if (!folder_fd) {
    if (folder_fd.error() == kForeignDownloadFolder) return fw::Error{folder_fd.error()};
    return fw::Error{std::string(kIncompleteDownload)};
  }
  // O_NONBLOCK: opening a FIFO planted under the name must not hang the main thread.
  base::UniqueFd file(openat_retrying(folder_fd.value().get(), where.name.c_str(),
                                      O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!file.valid()) return fw::Error{std::string(kIncompleteDownload)};
  struct stat info {};
  if (fstat(file.get(), &info) != 0) return fw::Error{std::string(kIncompleteDownload)};
  if (!S_ISREG(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
    return fw::Error{std::string(kForeignInstaller)};
  }
  if (info.st_size <= 0 || static_cast<std::uint64_t>(info.st_size) != pending.received) {
    return fw::Error{std::string(kIncompleteDownload)};
  }
  if (pending.total != 0 && pending.total != pending.received) {
    return fw::Error{std::string(kSizeMismatch)};
  }
  const InstallerKind kind = installer_kind(where.name);
  // Only the owner may run it: the folder is private, and so is what it holds.
  if (kind == InstallerKind::appimage) (void)fchmod(file.get(), 0700);
  return CheckedInstaller{pending.path, kind, std::move(file), info.st_dev, info.st_ino};
}

fw::Result<std::string> update_install(UpdateSlot& slot, const std::function<void()>& after_start) {
  PendingUpdate pending;
  {
    std::lock_guard lock(slot.mutex);
    if (!slot.pending) return fw::Error{std::string(kNoDownloadInProgress)};
    pending = *slot.pending;
  }
  auto checked = check_installer(pending);
  if (!checked) return fw::Error{checked.error()};
  auto started = start_installer(checked.value());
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

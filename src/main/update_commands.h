// The self-update commands: the page streams an installer in base64 chunks into a file
// of the shell's download folder, then asks the shell to start it; the shell ends itself
// 0.9 s after the start so the installer can replace it. The rules are pure functions
// here, and the bodies take the slot and callbacks, so both are tested without a display.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"
#include "framework/application.h"
#include "framework/command_request.h"
#include "framework/result.h"
#include "src/main/update_slot.h"

namespace ostel::shell {

inline constexpr std::string_view kUpdateProgressEvent = "ostel://update-progress";
inline constexpr std::string_view kDownloadFolderName = "ostel-update";
inline constexpr std::size_t kMaxInstallerNameLength = 128;

inline constexpr std::string_view kBadInstallerName = "bad installer name";
inline constexpr std::string_view kUnsupportedInstallerKind = "unsupported installer kind";
inline constexpr std::string_view kBadBase64 = "bad base64";
inline constexpr std::string_view kNoDownloadInProgress = "no download in progress";
inline constexpr std::string_view kIncompleteDownload = "incomplete download";
inline constexpr std::string_view kSizeMismatch = "size mismatch";
inline constexpr std::string_view kFailedToStartInstaller = "Failed to start installer: ";
// The download folder has a fixed name, often in a temporary directory that every user
// may write to: one that is a link, belongs to someone else or that others may write to
// could hand our file, or the installer we start, to another user.
inline constexpr std::string_view kForeignDownloadFolder =
    "the download folder is not a private directory of this user";
inline constexpr std::string_view kForeignInstaller =
    "the installer is not a private file of this user";
inline constexpr std::string_view kInstallerReplaced = "the installer was replaced after its check";

// The last component after "/" or "\\", with only ASCII letters, digits, "-", "." and "_"
// kept, and leading and trailing dots removed. The result never holds a separator and is
// never "." or "..".
std::string clean_installer_name(std::string_view filename);

// True when the ASCII-lower-cased name ends with ".exe", ".msi", ".appimage" or ".deb".
bool is_supported_installer_name(std::string_view cleaned);

enum class InstallerKind : std::uint8_t { silent_setup, appimage, system_open };

// From the file name, ASCII-lower-cased: ".exe" or ".msi", else ".appimage", else the
// desktop opener for everything.
InstallerKind installer_kind(std::string_view file_name);

// How much of a chunk is decoded before it is written: the decoded bytes never take more
// memory than this, whatever the chunk's size.
inline constexpr std::size_t kUpdateWritePiece = 64 * 1024;

// Where a chunk's decoded bytes go, one piece at a time: 0, or the errno of the failure.
using ChunkSink = std::function<int(std::string_view piece)>;

struct ChunkDecode {
  bool valid = true;        // false when a byte outside the chunk alphabet came before any "="
  std::uint64_t bytes = 0;  // the bytes of the pieces that `write` took
  int write_error = 0;      // the errno of the first failed write; none is tried after it
};

// Standard base64 by the chunk rules: blanks, tabs and line ends skipped, the first "="
// ends the input, left-over bits dropped, any other byte makes the chunk invalid. The text
// is read once; the bytes go to `write` in pieces of at most piece_size (at least 3) as they
// are decoded, so the pieces before an invalid byte have been written when that byte is met.
ChunkDecode decode_update_chunk_into(std::string_view data, std::size_t piece_size,
                                     const ChunkSink& write);

// The whole chunk decoded; nothing when it is invalid.
std::optional<std::string> decode_update_chunk(std::string_view data);

// received/total as a rounded percent of at most 100; -1 when total is 0.
std::int32_t progress_percent(std::uint64_t received, std::uint64_t total);

struct UpdateProgress {
  std::uint64_t received = 0;
  std::uint64_t total = 0;
  std::int32_t percent = 0;
};
nlohmann::ordered_json update_progress_payload(const UpdateProgress& progress);

// TMPDIR when it is set, even to the empty text, else "/tmp"; then "ostel-update".
std::string download_folder();

// What starts an installer: the program (found on PATH when search_path), its argument
// list from argv[0] on.
struct InstallerLaunch {
  std::string program;
  std::vector<std::string> argv;
  bool search_path = false;
};
InstallerLaunch installer_launch(InstallerKind kind, const std::string& path);

// The installer as checked before its start: a regular file of this user that only the
// user may change, in the private download folder, of the size received. It is held open,
// so that what starts is the file that was checked.
struct CheckedInstaller {
  std::string path;
  InstallerKind kind = InstallerKind::system_open;
  base::UniqueFd file;
  dev_t device = 0;
  ino_t inode = 0;
};

// The checks of an install: the folder and the file are this user's and private (else the
// foreign folder or installer text), the file is there, not empty and of the size received
// ("incomplete download"), then of the size announced ("size mismatch"). An AppImage is
// made executable (0700) here, on the checked descriptor.
fw::Result<CheckedInstaller> check_installer(const PendingUpdate& pending);

// Starts the installer with the shell's standard input and environment, standard output
// and error discarded, without waiting; a detached thread reaps that child. A file run by
// itself is executed through its checked descriptor; the opener gets the path only while it
// still names the checked file. Its pid, or the error text.
fw::Result<pid_t> start_installer(const CheckedInstaller& installer);

// A path as page text: bytes that are not valid UTF-8 become U+FFFD.
std::string path_text(std::string_view path);

// The bodies, on a slot. The chunk reports progress through `emit` after it has released
// the slot; install calls `after_start` once the installer runs.
fw::Result<std::string> update_begin(UpdateSlot& slot, std::string_view filename,
                                     std::optional<std::uint64_t> total);
fw::Result<std::uint64_t> update_chunk(UpdateSlot& slot, std::string_view data,
                                       const std::function<void(const UpdateProgress&)>& emit);
fw::Result<std::string> update_install(UpdateSlot& slot, const std::function<void()>& after_start);

// To every webview of the shell.
void emit_update_progress(fw::Application& app, const UpdateProgress& progress);

// Sleeps 0.9 s, then asks the event loop to exit with status 0; ends the process with
// status 0 at once when the loop no longer runs.
void exit_after_update_launch(const std::shared_ptr<fw::Application>& app);

// The commands as the dispatcher answers them.
fw::Result<fw::Json> ostel_update_begin(UpdateSlot& slot, std::string_view filename,
                                        std::optional<std::uint64_t> total);
fw::Result<fw::Json> ostel_update_chunk(fw::Application& app, UpdateSlot& slot,
                                        std::string_view data);
fw::Result<fw::Json> ostel_update_install(const std::shared_ptr<fw::Application>& app,
                                          UpdateSlot& slot);

}  // namespace ostel::shell

#include "src/main/speech.h"

#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "base/os_error.h"
#include "base/spawn.h"
#include "base/utf8.h"
#include "base/white_space.h"
#include "src/main/child_reaper.h"

namespace ostel::shell {
namespace {

constexpr const char* kSpeechTool = "spd-say";
constexpr std::size_t kMaxSpeechCharacters = 400;
constexpr const char* kNoBackend = "no tts backend";
constexpr const char* kNulInArgument = "nul byte found in provided data";

// Written only by the first tts_available call, on the main thread; never reset.
struct SpeechAvailableCache {
  bool probed = false;
  bool available = false;
};
SpeechAvailableCache speech_available_cache;

enum class Output { Inherit, Discard };

// Starts `args` through the search path with stdin inherited. Answers 0 and the pid, or the
// start error.
int spawn_process(const std::vector<std::string>& args, Output output, pid_t& pid) {
  return base::spawn_child({.program = args.front(),
                            .argv = args,
                            .search_path = true,
                            .discard_output = output == Output::Discard},
                           pid);
}

// Waits for one child of ours; answers its wait status, or nothing when waiting failed.
std::optional<int> wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  return status;
}

// Runs `spd-say -C` with the shell's streams and waits for it; its outcome does not matter.
void cancel_speech() {
  pid_t pid = 0;
  if (spawn_process({kSpeechTool, "-C"}, Output::Inherit, pid) == 0) (void)wait_for(pid);
}

// The first `limit` Unicode characters of a UTF-8 text; an invalid run of bytes counts as
// one character, as a decoder would replace it by one U+FFFD.
std::string_view first_characters(std::string_view text, std::size_t limit) {
  // Each character takes at most four bytes, so the scan never needs more than this.
  const std::string_view window = text.substr(0, limit * 4);
  std::size_t offset = 0;
  for (std::size_t count = 0; count < limit && offset < window.size(); ++count) {
    offset += base::decode_utf8_subpart(window, offset).size;
  }
  return text.substr(0, offset);
}

// White space only (or empty): nothing is left once it is trimmed, and invalid bytes are
// never trimmed.
bool only_white_space(std::string_view text) { return base::trim_white_space(text).empty(); }

// The text before the first "-" or "_": "fa-IR" gives "fa". Possibly empty.
std::string language_part(const std::string& lang) {
  return lang.substr(0, lang.find_first_of("-_"));
}

}  // namespace

std::optional<std::string> find_speech_tool() {
  pid_t pid = 0;
  if (spawn_process({"which", kSpeechTool}, Output::Discard, pid) != 0) return std::nullopt;
  std::optional<int> status = wait_for(pid);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
  return std::string(kSpeechTool);
}

bool tts_available() {
  if (!speech_available_cache.probed) {
    speech_available_cache.available = find_speech_tool().has_value();
    speech_available_cache.probed = true;
  }
  return speech_available_cache.available;
}

int speech_rate_number(float rate) {
  float r = rate;
  if (r < 0.1f) r = 0.1f;
  if (r > 2.0f) r = 2.0f;
  const float v = (r - 1.0f) * 100.0f;
  // Only NaN gets here unclamped; it counts as the normal rate rather than undefined behaviour.
  if (std::isnan(v)) return 0;
  const auto rounded = static_cast<std::int32_t>(std::round(v));
  return std::clamp(rounded, -100, 100);
}

base::Result<void> tts_speak(const std::string& text, const std::optional<std::string>& lang,
                             float rate) {
  if (!find_speech_tool()) return base::Error{kNoBackend};

  const std::string spoken(first_characters(text, kMaxSpeechCharacters));
  if (only_white_space(spoken)) return {};

  cancel_speech();

  std::vector<std::string> args{kSpeechTool, "-r", std::to_string(speech_rate_number(rate))};
  if (lang) {
    args.push_back("-l");
    args.push_back(language_part(*lang));
  }
  args.push_back("--");
  args.push_back(spoken);
  // A C argument list cannot carry a NUL: the text would be cut short silently.
  for (const std::string& arg : args) {
    if (arg.find('\0') != std::string::npos) return base::Error{kNulInArgument};
  }

  pid_t pid = 0;
  if (int error = spawn_process(args, Output::Discard, pid); error != 0) {
    return base::Error{base::os_error_text(error)};
  }
  // Speakers are never waited for by the command, but each is reaped.
  reap_in_background(pid);
  return {};
}

void tts_stop() {
  if (find_speech_tool()) cancel_speech();
}

}  // namespace ostel::shell

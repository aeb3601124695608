// A private search path for the speech commands: a real `which` (or a failing one) and a
// recording stand-in for `spd-say`, whose runs the tests read back.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ostel::test {

struct ToolRun {
  long pid = 0;
  std::int64_t start_ns = 0;
  std::int64_t end_ns = 0;
  std::string stdin_target, stdout_target, stderr_target;  // what fds 0, 1, 2 pointed at
  std::vector<std::string> args;
};

class FakeSpeechTool {
 public:
  // PATH becomes the private bin directory alone; nothing is installed in it yet.
  FakeSpeechTool();
  ~FakeSpeechTool();
  FakeSpeechTool(const FakeSpeechTool&) = delete;
  FakeSpeechTool& operator=(const FakeSpeechTool&) = delete;

  void install_which();          // the system's `which`
  void install_failing_which();  // a `which` that never finds anything
  void install_lying_which();    // a `which` that always finds everything
  void install_tool();           // the recording `spd-say`
  void install_unexecutable_tool();
  void remove_tool();
  void set_cancel_delay(const std::string& seconds);

  // The finished runs so far, oldest first.
  std::vector<ToolRun> runs() const;
  // Waits (up to a few seconds) until at least `count` runs are recorded.
  std::vector<ToolRun> wait_for_runs(std::size_t count) const;
  void clear_runs() const;

  const std::filesystem::path& bin_dir() const { return bin_; }

 private:
  std::filesystem::path root_, bin_, log_;
  std::optional<std::string> saved_path_;
};

// What fd `fd` of this process points at, as the stand-in records it.
std::string own_fd_target(int fd);

// True once process `pid` is gone (reaped); false when it still exists after a few seconds.
bool wait_until_reaped(long pid);

}  // namespace ostel::test

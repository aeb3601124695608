#include "tests/src/main/fake_speech_tool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace ostel::test {
namespace fs = std::filesystem;

namespace {

void write_script(const fs::path& path, const std::string& body) {
  // The temporary stream is closed at the end of this statement; Linux refuses to execute a file
  // still open for writing.
  std::ofstream(path) << body;
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

ToolRun read_run(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string content(static_cast<std::size_t>(fs::file_size(path)), '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  ToolRun run;
  std::istringstream header(content);
  std::string line;
  std::vector<std::string> lines;
  for (int i = 0; i < 6 && std::getline(header, line); ++i) lines.push_back(line);
  if (lines.size() != 6) ADD_FAILURE() << "broken run record " << path;
  // ADD_FAILURE does not return, so padding to six keeps the indexing below in range.
  lines.resize(6);
  run.pid = std::atol(lines[0].c_str());
  run.start_ns = std::atoll(lines[1].c_str());
  run.end_ns = std::atoll(lines[2].c_str());
  run.stdin_target = lines[3];
  run.stdout_target = lines[4];
  run.stderr_target = lines[5];
  // The arguments follow the six lines, each ended by a NUL: a NUL NUL b NUL gives a, an empty
  // argument and b. If the file ends within the sixth line, good() is false and there are none.
  std::string rest = header.good() ? content.substr(static_cast<std::size_t>(header.tellg())) : "";
  std::size_t from = 0;
  for (std::size_t nul; (nul = rest.find('\0', from)) != std::string::npos; from = nul + 1) {
    run.args.push_back(rest.substr(from, nul - from));
  }
  return run;
}

}  // namespace

FakeSpeechTool::FakeSpeechTool() {
  // mkdtemp replaces the Xs in place, so it needs a writable string.
  std::string pattern = (fs::temp_directory_path() / "speech-test.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  root_ = pattern;
  bin_ = root_ / "bin";
  log_ = root_ / "log";
  fs::create_directories(bin_);
  fs::create_directories(log_);
  // Left unset when there was no PATH, so that the destructor removes the variable again instead
  // of leaving it empty.
  if (const char* path = std::getenv("PATH")) saved_path_ = path;
  setenv("PATH", bin_.c_str(), 1);
  setenv("SPEECH_LOG_DIR", log_.c_str(), 1);
  unsetenv("SPEECH_CANCEL_DELAY");
}

FakeSpeechTool::~FakeSpeechTool() {
  if (saved_path_) {
    setenv("PATH", saved_path_->c_str(), 1);
  } else {
    unsetenv("PATH");
  }
  unsetenv("SPEECH_LOG_DIR");
  unsetenv("SPEECH_CANCEL_DELAY");
  // With an error code, remove_all reports a failure here instead of throwing out of the
  // destructor.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void FakeSpeechTool::install_which() {
  fs::create_symlink(fs::canonical("/usr/bin/which"), bin_ / "which");
}

void FakeSpeechTool::install_failing_which() {
  write_script(bin_ / "which", "#!/bin/sh\nexit 1\n");
}

// Reports success whether or not spd-say is there, so the caller meets a missing program only when
// starting it.
void FakeSpeechTool::install_lying_which() { write_script(bin_ / "which", "#!/bin/sh\nexit 0\n"); }

// copy_file carries the executable bits over and throws if spd-say already exists, so remove_tool
// must come before a second install.
void FakeSpeechTool::install_tool() { fs::copy_file(FAKE_SPD_SAY, bin_ / "spd-say"); }

void FakeSpeechTool::install_unexecutable_tool() {
  install_tool();
  fs::permissions(bin_ / "spd-say", fs::perms::owner_read | fs::perms::owner_write);
}

void FakeSpeechTool::remove_tool() { fs::remove(bin_ / "spd-say"); }

void FakeSpeechTool::set_cancel_delay(const std::string& seconds) {
  setenv("SPEECH_CANCEL_DELAY", seconds.c_str(), 1);
}

std::vector<ToolRun> FakeSpeechTool::runs() const {
  std::vector<ToolRun> result;
  for (const auto& entry : fs::directory_iterator(log_)) {
    if (entry.path().filename().string().rfind("run.", 0) == 0) {
      result.push_back(read_run(entry.path()));
    }
  }
  // Directory iteration has no set order; sorting by start time lists the runs as they began.
  std::sort(result.begin(), result.end(),
            [](const ToolRun& a, const ToolRun& b) { return a.start_ns < b.start_ns; });
  return result;
}

// After ten seconds it returns what there is, and it may also return more than count, so callers
// must check the size.
std::vector<ToolRun> FakeSpeechTool::wait_for_runs(std::size_t count) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::vector<ToolRun> result = runs();
  while (result.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    result = runs();
  }
  return result;
}

void FakeSpeechTool::clear_runs() const {
  for (const auto& entry : fs::directory_iterator(log_)) fs::remove(entry.path());
}

std::string own_fd_target(int fd) {
  return fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).string();
}

// An ended child keeps its /proc entry until its parent waits for it, so the entry's disappearance
// shows reaping and not just exit.
bool wait_until_reaped(long pid) {
  const fs::path proc = "/proc/" + std::to_string(pid);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (fs::exists(proc)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace ostel::test

/*
 * Starts several kinds of child process with a recorder in place of the real program and checks
 * that they inherit only descriptors 0, 1 and 2 and no blocked or ignored standard signal. The
 * fixture first gives the test process extra descriptors and signal settings that could leak. A
 * table then starts one kind at a time and waits for the records its children leave in a shared
 * directory. The test binary serves as one of the children itself, through the branch at the top
 * of main.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "src/common/addresses.h"
#include "src/main/speech.h"
#include "src/main/update_commands.h"
#include "src/main/window_commands.h"
#include "tests/src/main/fake_speech_tool.h"
#include "tests/support/base64.h"
#include "tests/support/child_record.h"

namespace {

using namespace ostel::shell;
using ostel::test::ChildRecord;
namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The signals 1 to 31 of a /proc status mask. glibc's spawn leaves its own two internal
// real-time signals ignored in the child; those are not the shell's to set.
unsigned long standard_signals(const std::string& mask) {
  // The last eight hex digits hold signals 1 to 32, signal n at bit n-1, and the AND drops signal
  // 32. An ignored SIGPIPE, number 13, would show as 0x1000. A mask shorter than eight digits
  // makes substr throw.
  return std::stoul(mask.substr(mask.size() - 8), nullptr, 16) & 0x7fffffffUL;
}

// Every kind of child with the recorder standing in for its program, while this process
// holds descriptors without close-on-exec (as WebKit's libraries leave some), ignores
// SIGPIPE as the shell does and blocks a signal.
class ChildDescriptors : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "children-test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "records");
    setenv("FD_RECORD_DIR", (root_ / "records").c_str(), 1);
    setenv("TMPDIR", root_.c_str(), 1);
    // tool_ was built before SetUp ran and has already cut PATH down to its bin directory, so
    // these names resolve to the recorder copies.
    for (const char* program : {"which", "spd-say", "xdg-open"}) {
      fs::copy_file(FD_RECORDER, tool_.bin_dir() / program);
    }

    inherited_.push_back(open("/dev/null", O_RDONLY));
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    inherited_.insert(inherited_.end(), {pipe_ends[0], pipe_ends[1]});
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    inherited_.insert(inherited_.end(), {sockets[0], sockets[1]});
    // dup2 leaves close-on-exec off on the copy. A child that closed only a low range of
    // descriptors would still hold 300.
    inherited_.push_back(dup2(inherited_.front(), 300));  // far above the others
    // A failed call gives -1, and a number below 3 would pass for a standard stream and hide a
    // leak.
    for (int fd : inherited_) ASSERT_GE(fd, 3);

    old_pipe_action_ = std::signal(SIGPIPE, SIG_IGN);
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    // A blocked mask and an ignored action both survive exec, so a child's program sees them
    // unless they are reset before it starts.
    pthread_sigmask(SIG_BLOCK, &usr1, &old_mask_);
  }
  void TearDown() override {
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
    std::signal(SIGPIPE, old_pipe_action_);
    for (int fd : inherited_) close(fd);
    unsetenv("FD_RECORD_DIR");
    unsetenv("TMPDIR");
    fs::remove_all(root_);
  }

  // Polls because the children run on their own. After 20 seconds it returns the short list, which
  // the caller's size check turns into a failure.
  std::vector<ChildRecord> wait_for_records(const std::string& program, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto records = ostel::test::read_child_records(root_ / "records", program);
    while (records.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      records = ostel::test::read_child_records(root_ / "records", program);
    }
    return records;
  }

  // Announces the exact size, then sends the whole file as one chunk. A failed ASSERT leaves only
  // this helper, so the caller still goes on to update_install.
  void stream_installer(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(update_begin(slot_, name, bytes.size()).ok());
    auto received = update_chunk(slot_, ostel::test::base64(bytes), {});
    ASSERT_TRUE(received.ok()) << received.error();
  }

  fs::path root_;
  ostel::test::FakeSpeechTool tool_;
  UpdateSlot slot_;
  std::vector<int> inherited_;
  sigset_t old_mask_{};
  void (*old_pipe_action_)(int) = SIG_DFL;
};

TEST_F(ChildDescriptors, EveryKindOfChildGetsOnlyTheStandardThree) {
  // open_app_window starts this very binary again, so the record carries the executable's own
  // name.
  const std::string second_shell = fs::read_symlink("/proc/self/exe").filename().string();
  const struct {
    std::string what;
    std::string program;  // the name its records carry
    std::size_t runs;
    std::function<void()> start;
  } kinds[] = {
      {"the speech probe", "which", 1, [] { EXPECT_TRUE(tts_available()); }},
      {"the speech cancel and speaker", "spd-say", 2,
       [] { EXPECT_TRUE(tts_speak("hello", "fa-IR", 1.0f).ok()); }},
      {"the desktop opener", "xdg-open", 1,
       [this] {
         stream_installer("x.deb", "ABCD");
         auto installed = update_install(slot_, {});
         EXPECT_TRUE(installed.ok()) << installed.error();
       }},
      {"an installer run by itself", "x.AppImage", 1,
       [this] {
         // This file is run as a program, so its bytes must be the recorder's; the .deb above goes
         // to xdg-open instead, and ABCD will do.
         stream_installer("x.AppImage", read_bytes(FD_RECORDER));
         auto installed = update_install(slot_, {});
         EXPECT_TRUE(installed.ok()) << installed.error();
       }},
      {"a second shell", second_shell, 1,
       [] {
         auto opened = open_app_window(std::string(panel_address()) + "x");
         EXPECT_TRUE(opened.ok()) << opened.error();
       }},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what);
    kind.start();
    const auto records = wait_for_records(kind.program, kind.runs);
    ASSERT_EQ(records.size(), kind.runs);
    for (const auto& record : records) {
      EXPECT_EQ(record.descriptors, (std::vector<int>{0, 1, 2}));
      EXPECT_EQ(standard_signals(record.signals_blocked), 0u) << record.signals_blocked;
      EXPECT_EQ(standard_signals(record.signals_ignored), 0u) << record.signals_ignored;
    }
  }
}

}  // namespace

// Started as the second shell (by ostel_open_app_window, with the address alone), this
// binary records what it inherited and ends.
int main(int argc, char** argv) {
  // Must come before the tests are run: a child that went on to them would start further children
  // of its own.
  if (argc == 2 && std::string_view(argv[1]).starts_with("https://")) {
    ostel::test::write_child_record(argc, argv);
    return 0;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// The maintenance flags, as real processes, against sign-in directories that another user
// (uid 65534, through setpriv) or a misbehaving program of the same user has prepared:
// the shell answers as it must, within the 3 s bound, and the victim's files stay as they
// were.
#include "shared-signin/src/credential_store.h"
#include "shared-signin/src/file_util.h"
#include "shared-signin/src/now_millis.h"
#include "shared-signin/src/signed_out_marker.h"
#include "tests/src/main/flag_programs.h"
#include "tests/src/main/process_run.h"
#include "tests/support/dir_flock_holder.h"
#include "tests/support/private_keyring.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace ostel::signin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::DirFlockHolder;
using testing::PrivateKeyring;
using testing::ProcessRun;

constexpr uid_t attacker_uid = 65534;
const char* const precious = "the victim's own data\n";

// Runs a shell command as the attacker.
void as_attacker(const std::string& command) {
  const std::string line =
      "setpriv --reuid=65534 --regid=65534 --clear-groups sh -ec '" + command + "'";
  ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

// Everything below path as lstat and the bytes show it: type, mode, owner, content or
// link target; a change to any victim file shows up as a difference.
std::string snapshot(const fs::path& path) {
  std::ostringstream out;
  std::function<void(const fs::path&)> walk = [&](const fs::path& p) {
    struct stat info {};
    if (lstat(p.c_str(), &info) != 0) {
      out << p.string() << " absent\n";
      return;
    }
    out << p.string() << " mode " << std::oct << info.st_mode << std::dec << " uid " << info.st_uid;
    if (S_ISLNK(info.st_mode)) {
      out << " -> " << fs::read_symlink(p).string();
    } else if (S_ISREG(info.st_mode)) {
      out << " [" << read_whole_file(p).value_or("<unreadable>") << "]";
    }
    out << "\n";
    if (S_ISDIR(info.st_mode)) {
      std::vector<fs::path> entries;
      for (const auto& entry : fs::directory_iterator(p)) entries.push_back(entry.path());
      std::sort(entries.begin(), entries.end());
      for (const auto& entry : entries) walk(entry);
    }
  };
  walk(path);
  return out.str();
}

void date_back(const fs::path& path, std::chrono::seconds age) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const timespec times[2] = {{now.tv_sec - age.count(), 0}, {now.tv_sec - age.count(), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class PlantedStates : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ostel-planted-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    shared = root / "shared";  // like /tmp: anyone may create entries
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    victim = root / "victim";
    fs::create_directory(victim);
    ASSERT_EQ(chmod(victim.c_str(), 0755), 0);
    std::ofstream(victim / "precious") << precious;
    dir = shared / "ostel-signin-0123abcd";
  }
  void TearDown() override { fs::remove_all(root); }

  ProcessRun flag(const std::string& name) {
    return testing::run(GetParam(), {GetParam(), name}, {{"OSTEL_SIGNIN_DIR", dir.string()}});
  }

  std::string refused(const std::string& reason) const {
    return "[ostel-signin] sign-in directory " + dir.string() + " not used: " + reason + "\n" +
           "shared sign-in: sign-out failed (busy)\n";
  }

  PrivateKeyring keyring{PrivateKeyring::Mode::with_default_collection};

 public:
  // The victim's own sign-in directory, as the shell makes it.
  void own_dir() {
    fs::create_directory(dir);
    ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
  }

  fs::path root, shared, victim, dir;
};

struct Planted {
  std::string name;
  std::function<void(PlantedStates&)> plant;
  std::string out;
  std::string err;  // empty: the refusal is told below
  std::string refusal_reason;
  // The sign-in directory must look the same afterwards (nothing written in it).
  bool dir_unchanged;
  std::function<void(PlantedStates&)> check_after;
  bool dir_flocked = false;  // another process holds a flock on the directory meanwhile
};

void marker_is_a_fresh_regular_file(PlantedStates& t, int64_t not_before) {
  struct stat info {};
  ASSERT_EQ(lstat((t.dir / "signed-out-at").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  const int64_t value = read_signed_out_at(t.dir);
  EXPECT_GE(value, not_before);
  EXPECT_LE(value, now_millis());
  for (const auto& entry : fs::directory_iterator(t.dir)) {
    EXPECT_EQ(entry.path().filename(), "signed-out-at") << "left behind";
  }
}

TEST_P(PlantedStates, SignoutAnswersInTimeAndLeavesTheVictimsFilesAlone) {
  const auto signed_out = "shared sign-in: signed out (no record)\n";
  const int64_t start = now_millis();
  const std::vector<Planted> table = {
      {"directory of another user, its marker linked to the victim's file",
       [](PlantedStates& t) {
         as_attacker("mkdir -m 0777 " + t.dir.string() + " && ln -s " +
                     (t.victim / "precious").string() + " " + t.dir.string() + "/signed-out-at");
       },
       "", "", "it belongs to user 65534", true, nullptr},
      {"directory of another user, mode 0700",
       [](PlantedStates& t) { as_attacker("mkdir -m 0700 " + t.dir.string()); }, "", "",
       "it belongs to user 65534", true, nullptr},
      {"directory that is a link to the victim's folder",
       [](PlantedStates& t) { as_attacker("ln -s " + t.victim.string() + " " + t.dir.string()); },
       "", "", "it is a symbolic link", true, nullptr},
      {"victim's directory at mode 0777, its marker linked by another user",
       [](PlantedStates& t) {
         t.own_dir();
         ASSERT_EQ(chmod(t.dir.c_str(), 0777), 0);
         as_attacker("ln -s " + (t.victim / "precious").string() + " " + t.dir.string() +
                     "/signed-out-at");
       },
       "", "", "group or others may write to it", true, nullptr},
      {"marker linked to the victim's file",
       [](PlantedStates& t) {
         t.own_dir();
         fs::create_symlink(t.victim / "precious", t.dir / "signed-out-at");
       },
       signed_out, "", "", false,
       [start](PlantedStates& t) { marker_is_a_fresh_regular_file(t, start); }},
      {"marker that is a FIFO",
       [](PlantedStates& t) {
         t.own_dir();
         ASSERT_EQ(mkfifo((t.dir / "signed-out-at").c_str(), 0600), 0);
       },
       signed_out, "", "", false,
       [start](PlantedStates& t) { marker_is_a_fresh_regular_file(t, start); }},
      {"marker linked to /dev/zero",
       [](PlantedStates& t) {
         t.own_dir();
         fs::create_symlink("/dev/zero", t.dir / "signed-out-at");
       },
       signed_out, "", "", false,
       [start](PlantedStates& t) { marker_is_a_fresh_regular_file(t, start); }},
      {"oversize marker holding a far-future stamp",
       [](PlantedStates& t) {
         t.own_dir();
         std::ofstream(t.dir / "signed-out-at")
             << std::string(300, ' ') << now_millis() + 1000000000 << "\n";
       },
       signed_out, "", "", false,
       [start](PlantedStates& t) {
         // Read as no marker: the new stamp is now, not the future stamp plus one.
         marker_is_a_fresh_regular_file(t, start);
       }},
      {"directory flock held 8 s by another process, lock free",
       [](PlantedStates& t) { t.own_dir(); }, signed_out, "", "", false,
       [start](PlantedStates& t) { marker_is_a_fresh_regular_file(t, start); }, true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    fs::remove_all(dir);
    row.plant(*this);
    std::optional<DirFlockHolder> flocked;
    if (row.dir_flocked) flocked.emplace(dir);
    const std::string victim_before = snapshot(victim);
    const std::string dir_before = snapshot(dir);

    const auto started = Clock::now();
    const ProcessRun r = flag("--ostel-signout");
    const auto took = Clock::now() - started;

    EXPECT_LT(took, 3s);
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(r.err, row.refusal_reason.empty() ? row.err : refused(row.refusal_reason));
    EXPECT_EQ(r.status, row.out.empty() ? 2 : 0);
    EXPECT_EQ(snapshot(victim), victim_before);
    if (row.dir_unchanged) {
      EXPECT_EQ(snapshot(dir), dir_before);
    }
    if (row.check_after) row.check_after(*this);
  }
}

TEST_P(PlantedStates, DirectoryFlockHeldDoesNotStretchTheWaitForAnAbandonedLock) {
  // Taking over the abandoned file needs the removal guard, which the flock holds: the
  // shell gives up when its 3 s are over and leaves the file as it was.
  own_dir();
  std::ofstream(dir / "device.lock") << "99999\n";
  date_back(dir / "device.lock", 60s);
  DirFlockHolder flocked(dir);
  const std::string before = snapshot(dir);
  const auto started = Clock::now();
  const ProcessRun r = flag("--ostel-signout");
  const auto took = Clock::now() - started;
  EXPECT_GE(took, 3s);
  EXPECT_LT(took, 3500ms);
  EXPECT_EQ(r.err, "shared sign-in: sign-out failed (busy)\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(snapshot(dir), before);
}

TEST_P(PlantedStates, RecordWithTextAfterANulByteIsNoRecord) {
  // What a reader that stops at the NUL would take for a valid record.
  const std::string valid =
      R"({"v":1,"user_id":"user_1","refresh_token":"refresh-token-0123456789","updated_at":5})";
  testing::create_raw_item(
      {{"service", "org.ostel.desktop.signin"}, {"username", "shared"}, {"target", "default"}},
      valid + std::string("\0{\"x\":1}", 8), "text/plain");
  const ProcessRun state = flag("--ostel-signin-state");
  EXPECT_EQ(state.out, "shared sign-in: signed out\n");
  EXPECT_EQ(state.status, 0);
  // Sign-out finds no record to tell the server about, and removes the item all the same.
  const ProcessRun signout = flag("--ostel-signout");
  EXPECT_EQ(signout.out, "shared sign-in: signed out (no record)\n");
  EXPECT_EQ(signout.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, PlantedStates, ::testing::ValuesIn(testing::flag_programs()),
                         testing::flag_program_name);

}  // namespace
}  // namespace ostel::signin

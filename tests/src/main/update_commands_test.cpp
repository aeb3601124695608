/*
 * Checks the update commands from file name to running installer. Tables of cases cover the pure
 * steps: cleaning a name, choosing a kind, building the launch, decoding a chunk and working out
 * the progress. The stateful steps run in a fixture that points TMPDIR into a fresh folder and
 * keeps one slot: a begin fills it and makes the file, chunks append to that file, and an install
 * checks it and starts a real child process. The fixture's wrappers turn each outcome into a
 * string, either the result or "error: " and the text, so a test reads as a sequence of calls and
 * answers. The last fixture repeats begin and install in a directory shared with a second user,
 * whose actions run through setpriv.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "src/main/update_commands.h"
#include "tests/support/base64.h"
#include "tests/support/child_record.h"

namespace {

using namespace ostel::shell;
using ostel::test::base64;
namespace fs = std::filesystem;

// Both slashes separate components, in whichever mix they come, and a name ending in one leaves
// nothing. Dots are trimmed from the ends after the unwanted characters are gone: ". . x..y.deb .
// ." first loses its blanks, giving "..x..y.deb..", and then becomes "x..y.deb" with its inner
// dots kept. The case with a NUL passes its length of 10, since the string would otherwise end at
// "set".
TEST(InstallerName, KeepsTheLastComponentsSafeCharacters) {
  const struct {
    std::string filename;
    std::string cleaned;
  } cases[] = {
      {"setup.exe", "setup.exe"},
      {"C:\\Users\\me\\Downloads\\Setup.EXE", "Setup.EXE"},
      {"a\\b/c\\setup.msi", "setup.msi"},
      {"a/b\\c/setup.msi", "setup.msi"},
      {"setup.exe.", "setup.exe"},
      {".exe", "exe"},
      {"my app.AppImage", "myapp.AppImage"},
      {"\xd9\x86\xd8\xb5\xd8\xa8-setup.deb", "-setup.deb"},
      {"../../etc/cron.d/x.deb", "x.deb"},
      {"..\\..\\x.deb", "x.deb"},
      {"..", ""},
      {"...", ""},
      {"dir/", ""},
      {"dir\\", ""},
      {"", ""},
      {std::string("set\0up.exe", 10), "setup.exe"},
      {". . x..y.deb . .", "x..y.deb"},
      {"a:b*c?d|e<f>g\"h.exe", "abcdefgh.exe"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_installer_name(c.filename), c.cleaned) << c.filename;
}

// The last suffix decides, so "x.deb.exe" is a silent setup and "x.exe.deb" is not. A bare "exe",
// which is what ".exe" is cleaned to, has no suffix and is refused.
TEST(InstallerName, KindFollowsTheLowerCasedSuffix) {
  const struct {
    std::string name;
    bool accepted_by_begin;
    // Refused names still get a kind, system_open, so the kind alone does not tell whether a name
    // is supported; that question has to be asked separately.
    InstallerKind kind;
  } cases[] = {
      {"setup.exe", true, InstallerKind::silent_setup},
      {"Setup.EXE", true, InstallerKind::silent_setup},
      {"pkg.Msi", true, InstallerKind::silent_setup},
      {"myapp.AppImage", true, InstallerKind::appimage},
      {"x.APPIMAGE", true, InstallerKind::appimage},
      {"ostel.deb", true, InstallerKind::system_open},
      {"ostel.DEB", true, InstallerKind::system_open},
      {"x.exe.deb", true, InstallerKind::system_open},
      {"x.deb.exe", true, InstallerKind::silent_setup},
      {"exe", false, InstallerKind::system_open},
      {"x.tar.gz", false, InstallerKind::system_open},
      {"x.appimage2", false, InstallerKind::system_open},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_supported_installer_name(c.name), c.accepted_by_begin) << c.name;
    EXPECT_EQ(installer_kind(c.name), c.kind) << c.name;
  }
}

// argv[0] is part of each list, so the AppImage's list of one entry means no arguments. The two
// direct kinds are run by their full path; the opener is a bare name and needs the PATH search.
TEST(InstallerLaunch, ArgumentListsOfEachKind) {
  const std::string path = "/t/ostel-update/x";
  auto silent = installer_launch(InstallerKind::silent_setup, path);
  EXPECT_EQ(silent.program, path);
  EXPECT_FALSE(silent.search_path);
  EXPECT_EQ(silent.argv, (std::vector<std::string>{path, "/S", "/UPDATE", "/R"}));
  auto appimage = installer_launch(InstallerKind::appimage, path);
  EXPECT_EQ(appimage.program, path);
  EXPECT_FALSE(appimage.search_path);
  EXPECT_EQ(appimage.argv, (std::vector<std::string>{path}));
  auto opener = installer_launch(InstallerKind::system_open, path);
  EXPECT_EQ(opener.program, "xdg-open");
  EXPECT_TRUE(opener.search_path);
  EXPECT_EQ(opener.argv, (std::vector<std::string>{"xdg-open", path}));
}

// Padding is optional and leftover bits are dropped: "QUI" is 18 bits, giving two bytes with 2
// bits discarded, and "Q" is 6 bits, giving none. The first "=" ends the reading, so whatever
// follows it is not even checked. Blank, tab, CR and LF are skipped, but vertical tab and form
// feed make the chunk invalid. Empty text is a valid chunk of no bytes, distinct from nullopt.
TEST(UpdateChunk, DecodesByItsOwnBase64Rules) {
  std::string lines;  // 76 characters a line, as MIME writes them
  // 76 letters carry 456 bits, exactly 57 bytes, so three lines of "A" decode to 171 zero bytes
  // and the line breaks must leave no trace.
  for (int i = 0; i < 3; ++i) lines += std::string(76, 'A') + "\r\n";
  const struct {
    std::string data;
    std::optional<std::string> bytes;
  } cases[] = {
      {"QUJD", "ABC"},
      {"QUI", "AB"},
      {"Q", ""},
      {"", ""},
      {" \t\r\n", ""},
      {"RA==", "D"},
      {"QU JD\n", "ABC"},
      {"QQ=anything -_ goes", "A"},
      {"=QUJD", ""},
      {"+/+/", "\xfb\xff\xbf"},
      {lines, std::string(57 * 3, '\0')},
      {"QU-D", std::nullopt},
      {"QU_D", std::nullopt},
      {"QUJD\v", std::nullopt},
      {"QUJD\f", std::nullopt},
      {"QUJ\xc3\xa9", std::nullopt},
      {std::string("QU\0D", 4), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_update_chunk(c.data), c.bytes) << c.data;
}

// The chunk rules as written, one byte at a time: the model the decoder must agree with.
std::optional<std::string> decode_byte_by_byte(std::string_view data) {
  std::string bytes;
  std::uint32_t bits = 0;
  int held = 0;
  for (char c : data) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    // Comes before the alphabet check, so a byte that would be invalid is accepted once a "=" has
    // been passed.
    if (c == '=') break;
    int value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    if (c >= '0' && c <= '9') value = c - '0' + 52;
    if (c == '+') value = 62;
    if (c == '/') value = 63;
    // One bad byte refuses the whole text, including the bytes already decoded from it.
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes.push_back(static_cast<char>((bits >> held) & 0xFFu));
    }
    // Clears the bits already written out. At most 6 stay, so the next shift by 6 cannot run out
    // of the 32 bits.
    bits &= (1u << held) - 1u;
  }
  // Up to 6 held bits are dropped here without being checked for zero.
  return bytes;
}

// Text mostly of the alphabet, with blanks, "=", the URL-safe letters, other white space,
// NUL and non-ASCII bytes sprinkled at random places, so that every path of the decoder
// and every piece boundary is met with bits held and without.
std::string random_chunk(std::mt19937& random) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // The length is given because the text contains a NUL, where a view made from the bare literal
  // would end.
  static constexpr std::string_view kOthers{" \t\r\n=-_\v\f\0\x80\xff", 12};
  const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 600)(random);
  // From no stray bytes at all to one in four.
  const int stray_in = std::uniform_int_distribution<int>(4, 2000)(random);
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    if (std::uniform_int_distribution<int>(0, stray_in)(random) == 0) {
      text += kOthers[std::uniform_int_distribution<std::size_t>(0, kOthers.size() - 1)(random)];
    } else {
      text += kAlphabet[std::uniform_int_distribution<std::size_t>(0, 63)(random)];
    }
  }
  return text;
}

// Compares the decoder with the model above, first whole and then through the sink in several
// piece sizes. Sizes that are not multiples of 3 make a piece end in the middle of a group of four
// letters. The fixed seed gives the same texts again on a rerun with the same standard library, so
// a failure can be repeated.
TEST(UpdateChunk, AgreesWithTheByteByByteRulesInEveryPieceSize) {
  std::mt19937 random(20240613);
  int invalid = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::string data = random_chunk(random);
    const auto expected = decode_byte_by_byte(data);
    if (!expected) ++invalid;
    ASSERT_EQ(decode_update_chunk(data), expected) << testing::PrintToString(data);
    for (const std::size_t piece_size : {3u, 4u, 5u, 7u, 64u}) {
      std::string written;
      bool bounded = true;
      // The sink answers 0 for success or an errno value. Its piece is a view, so the bytes are
      // copied out at once. An empty piece counts as a failure here, as does one above the
      // requested size.
      const auto decoded = decode_update_chunk_into(data, piece_size, [&](std::string_view piece) {
        bounded = bounded && !piece.empty() && piece.size() <= piece_size;
        written.append(piece);
        return 0;
      });
      ASSERT_TRUE(bounded) << piece_size;
      ASSERT_EQ(decoded.valid, expected.has_value()) << testing::PrintToString(data);
      // The pieces are compared just for valid text: with an invalid one, some may have reached
      // the sink before the bad byte was met, and taking them back is the caller's work.
      if (expected) {
        ASSERT_EQ(written, *expected) << piece_size << " " << testing::PrintToString(data);
        ASSERT_EQ(decoded.bytes, expected->size());
      }
    }
  }
  // Both kinds of text were met often.
  EXPECT_GT(invalid, 2000);
  EXPECT_LT(invalid, 18000);
}

TEST(UpdateChunk, AFailedWriteStopsTheWritesButNotTheCheck) {
  std::vector<std::size_t> tried;
  // Notes the attempt before answering, so the failing second piece is in the list too.
  const auto sink = [&](std::string_view piece) {
    tried.push_back(piece.size());
    return tried.size() == 2 ? ENOSPC : 0;
  };
  // Nine bytes make three pieces: the first is written, the second fails and the third is not
  // tried, hence two attempts but 3 bytes counted. Having no padding matters below, where a "-"
  // after a "=" would be ignored.
  const std::string valid = base64(std::string(9, 'x'));  // pieces of 3, and no padding
  auto decoded = decode_update_chunk_into(valid, 3, sink);
  EXPECT_TRUE(decoded.valid);
  EXPECT_EQ(decoded.write_error, ENOSPC);
  EXPECT_EQ(decoded.bytes, 3u);
  EXPECT_EQ(tried, (std::vector<std::size_t>{3, 3}));

  tried.clear();
  // The list is empty again, so the second write fails as before; the bad byte behind it must
  // still be found.
  decoded = decode_update_chunk_into(valid + "-", 3, sink);
  EXPECT_FALSE(decoded.valid);
}

// 1 of 8 is 12.5 and gives 13, 1 of 200 is 0.5 and gives 1, while 1 of 201 falls just short of a
// half and gives 0. A total of 0 means unknown and gives -1. With UINT64_MAX received, a plain
// multiplication by 100 would wrap in 64 bits, yet the answer must still be 100.
TEST(UpdateProgress, PercentRoundsHalvesUpAndStopsAtOneHundred) {
  const struct {
    std::uint64_t received, total;
    std::int32_t percent;
  } cases[] = {
      {0, 0, -1},           {5, 0, -1},    {0, 8, 0},        {1, 8, 13},
      {1, 3, 33},           {2, 3, 67},    {1, 200, 1},      {1, 201, 0},
      {8, 8, 100},          {12, 10, 100}, {1024, 4096, 25}, {199, 200, 100},
      {UINT64_MAX, 1, 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(progress_percent(c.received, c.total), c.percent) << c.received << "/" << c.total;
  }
  // Written in this member order, not sorted.
  EXPECT_EQ(update_progress_payload({3, 0, -1}).dump(), R"({"received":3,"total":0,"percent":-1})");
  EXPECT_EQ(update_progress_payload({1024, 4096, 25}).dump(),
            R"({"received":1024,"total":4096,"percent":25})");
}

// One replacement character stands for each bad byte, so two bad bytes in a row give two.
TEST(UpdatePath, InvalidUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(path_text("/tmp/\xd8\xa7/x.deb"), "/tmp/\xd8\xa7/x.deb");
  EXPECT_EQ(path_text("/tmp/\xff\xfe/x.deb"), "/tmp/\xef\xbf\xbd\xef\xbf\xbd/x.deb");
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Empties an existing file but keeps its mode, and follows a link. The stream is a temporary, so
// the text is flushed and the file closed by the end of the statement.
void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Follows links. A failed stat gives 0, which looks the same as a file with no permission bits.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// A fresh folder that TMPDIR points into (not yet created, so the download folder's
// parents are made too), a clear creation mask so the modes are the commands' own, and
// the old environment back afterwards.
class UpdateFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* outer = std::getenv("TMPDIR");
    std::string pattern = std::string(outer && *outer ? outer : "/tmp") + "/update-test.XXXXXX";
    // mkdtemp replaces the X's inside the string itself, so the pattern holds the real name just
    // after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // A variable has to be saved before it is set, or the test's own value would be put back as
    // the old one.
    save("TMPDIR");
    save("PATH");
    tmpdir_ = root_ / "tmp" / "nested";
    setenv("TMPDIR", tmpdir_.c_str(), 1);
    save("FD_RECORD_DIR");
    fs::create_directories(root_ / "records");
    setenv("FD_RECORD_DIR", (root_ / "records").c_str(), 1);
    // umask returns the mask it replaces, so this one call both clears the mask and keeps the old
    // one.
    old_mask_ = umask(0);
  }
  void TearDown() override {
    umask(old_mask_);
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        // A variable that was unset must be unset again, not left empty: for TMPDIR the two lead
        // to different download folders.
        unsetenv(name.c_str());
      }
    }
    // Removes links themselves and not what they point to.
    fs::remove_all(root_);
  }
  void save(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // Copies the text, since the pointer from getenv may not outlive a later setenv.
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  // Follows the member, not the environment; a test that sets TMPDIR by itself has to build its
  // own expected path.
  fs::path folder() const { return tmpdir_ / "ostel-update"; }

  std::string begin(const std::string& name, std::optional<std::uint64_t> total = {}) {
    auto path = update_begin(slot_, name, total);
    if (!path) return "error: " + path.error();
    return path.value();
  }
  // Answers the running total, not the size of this chunk: "RA==" after "QUJD" gives "4". Each
  // progress report is kept as JSON, so its order and members can be compared.
  std::string chunk(const std::string& data) {
    auto received = update_chunk(slot_, data, [this](const UpdateProgress& p) {
      events_.push_back(update_progress_payload(p));
    });
    if (!received) return "error: " + received.error();
    return std::to_string(received.value());
  }
  // Counts the requests to exit instead of ending the test process.
  std::string install() {
    auto path = update_install(slot_, [this] { ++exits_scheduled_; });
    if (!path) return "error: " + path.error();
    return path.value();
  }
  // A program that appends its arguments, and where its standard output and error go,
  // to a file, so a test sees that and how it was started.
  std::string recorder(const fs::path& record) const {
    // $$ stays the script's own process inside $( ), where descriptor 1 is a pipe; /proc/self
    // would show that pipe and not the output the program was started with. The record is one line
    // each for the program, the argument count, every argument, and the two targets.
    return "#!/bin/sh\n"
           "out=$(readlink /proc/$$/fd/1); err=$(readlink /proc/$$/fd/2)\n"
           "printf '%s\\n' \"$0\" \"$#\" \"$@\" \"$out\" \"$err\" >> '" +
           record.string() + "'\n";
  }
  // The started program runs on its own after install returns, so its record may appear later.
  // Polls for about 10 seconds (200 times 50 ms) and then returns what there is, possibly fewer
  // than asked, so the caller has to check the count.
  std::vector<ostel::test::ChildRecord> wait_for_records(const std::string& program,
                                                         std::size_t count) const {
    auto records = ostel::test::read_child_records(root_ / "records", program);
    for (int i = 0; i < 200 && records.size() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      records = ostel::test::read_child_records(root_ / "records", program);
    }
    return records;
  }
  // Waits for the ending and not just for the file, which can exist before its text is complete.
  // Gives up with false after about 10 seconds.
  static bool wait_for_file(const fs::path& path, const std::string& expected_end) {
    for (int i = 0; i < 200; ++i) {
      if (fs::exists(path) && read_file(path).ends_with(expected_end)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  fs::path root_;
  fs::path tmpdir_;
  mode_t old_mask_ = 0;
  // nullopt marks a variable that was not set.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  // The one state that begin, chunk and install share; it lives as long as the test, so a failed
  // call's effect on it can be seen.
  UpdateSlot slot_;
  std::vector<nlohmann::ordered_json> events_;
  int exits_scheduled_ = 0;
};

TEST_F(UpdateFolder, BeginMakesTheFolderAndAnEmptyFileInTheNamesCase) {
  const fs::path expected = folder() / "Setup.EXE";
  EXPECT_EQ(begin("C:\\Downloads\\Setup.EXE", 4096), expected.string());
  EXPECT_EQ(fs::file_size(expected), 0u);
  ASSERT_TRUE(slot_.pending);
  EXPECT_EQ(slot_.pending->path, expected.string());
  EXPECT_EQ(slot_.pending->total, 4096u);
  EXPECT_EQ(slot_.pending->received, 0u);

  // The folder and the file are private whatever the creation mask; the parents follow it.
  for (const mode_t mask : std::initializer_list<mode_t>{000, 022, 077, 0777}) {
    SCOPED_TRACE(mask);
    // Removes the parents too, so that they are made again under the mask being tried.
    fs::remove_all(root_ / "tmp");
    umask(mask);
    EXPECT_EQ(begin("x.deb"), (folder() / "x.deb").string());
    umask(0);
    // With mask 022 the parent gets 0755, with 0777 no bits at all, while the folder stays 0700
    // and the file 0600.
    EXPECT_EQ(mode_of(root_ / "tmp"), 0777u & ~mask);
    EXPECT_EQ(mode_of(folder()), 0700u);
    EXPECT_EQ(mode_of(folder() / "x.deb"), 0600u);
  }
}

// The limit is 128 bytes for the cleaned name. "...." and "folder/" clean to nothing and are bad
// names; ".exe" cleans to "exe", a fine name of no supported kind, and so gets the other message.
// A refusal must leave an earlier download pending.
TEST_F(UpdateFolder, BeginRefusesBadNamesAndLeavesTheSlot) {
  const std::string base(124, 'a');
  EXPECT_EQ(begin(base + ".exe"), (folder() / (base + ".exe")).string());  // 128 bytes
  const std::string first = slot_.pending->path;
  EXPECT_EQ(begin(base + "a.exe"), "error: bad installer name");  // 129 bytes
  EXPECT_EQ(begin("...."), "error: bad installer name");
  EXPECT_EQ(begin("folder/"), "error: bad installer name");
  EXPECT_EQ(begin(".exe"), "error: unsupported installer kind");
  EXPECT_EQ(begin("setup.sh"), "error: unsupported installer kind");
  EXPECT_EQ(slot_.pending->path, first);
}

TEST_F(UpdateFolder, BeginReportsTheSystemsTextWhenTheFolderCannotBeMade) {
  fs::create_directories(root_ / "tmp");
  write_file(tmpdir_, "a file where the folder's parent should be");
  // The text is the system's message followed by the errno value in brackets, here ENOTDIR.
  EXPECT_EQ(begin("x.deb"), "error: Not a directory (os error 20)");
  EXPECT_FALSE(slot_.pending);
}

TEST_F(UpdateFolder, BeginWritesNothingThroughLinks) {
  // A link under the installer's name is removed, not followed: the new file is our own.
  fs::create_directories(folder());
  // The creation mask is clear, so the folder was just made open to all, and begin would refuse it
  // for that.
  fs::permissions(folder(), fs::perms::owner_all);
  const fs::path victim = root_ / "victim.txt";
  write_file(victim, "keep me");
  fs::create_symlink(victim, folder() / "setup.deb");
  EXPECT_EQ(begin("setup.deb"), (folder() / "setup.deb").string());
  EXPECT_EQ(read_file(victim), "keep me");
  // symlink_status looks at the entry itself; without it a link to a regular file would pass as
  // well.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder() / "setup.deb")));
  EXPECT_EQ(chunk("QUJD"), "3");
  EXPECT_EQ(read_file(victim), "keep me");

  // The download folder itself a link to somewhere else.
  fs::remove_all(folder());
  fs::create_directories(root_ / "elsewhere");
  fs::create_symlink(root_ / "elsewhere", folder());
  EXPECT_EQ(begin("x.deb"), "error: " + std::string(kForeignDownloadFolder));
  EXPECT_FALSE(fs::exists(root_ / "elsewhere" / "x.deb"));
  // The refused begin left setup.deb pending, so this chunk shows that the folder is checked again
  // on each write and not just at the start.
  EXPECT_EQ(chunk("QUJD"), "error: " + std::string(kForeignDownloadFolder));
}

TEST_F(UpdateFolder, ChunksAppendAndReportProgress) {
  // 3 of the 4 announced bytes make the 75 percent below, and the next chunk brings the last byte.
  const fs::path path = begin("ostel.deb", 4);
  EXPECT_EQ(chunk("QUJD"), "3");
  EXPECT_EQ(chunk("RA=="), "4");
  EXPECT_EQ(read_file(path), "ABCD");
  EXPECT_EQ(events_, (std::vector<nlohmann::ordered_json>{
                         {{"received", 3}, {"total", 4}, {"percent", 75}},
                         {{"received", 4}, {"total", 4}, {"percent", 100}},
                     }));

  // A bad chunk writes nothing and sends no event.
  EXPECT_EQ(chunk("QU-D"), "error: bad base64");
  EXPECT_EQ(chunk("QU_D"), "error: bad base64");
  EXPECT_EQ(read_file(path), "ABCD");
  EXPECT_EQ(slot_.pending->received, 4u);
  EXPECT_EQ(events_.size(), 2u);

  // An empty chunk succeeds and still reports.
  EXPECT_EQ(chunk(""), "4");
  EXPECT_EQ(events_.size(), 3u);
}

TEST_F(UpdateFolder, ABadChunkTakesBackThePiecesItWroteBeforeTheBadByte) {
  const fs::path path = begin("ostel.deb");
  EXPECT_EQ(chunk("QUJD"), "3");
  // A multiple of 3 bytes, so that no padding ends the text before its last byte.
  const std::string big(3 * kUpdateWritePiece + 6, 'x');
  // The line break is skipped and "_" is refused, but by then several full pieces have been
  // decoded. The file must be cut back to the 3 bytes it had before this chunk.
  EXPECT_EQ(chunk(base64(big) + "\n_"), "error: bad base64");
  EXPECT_EQ(read_file(path), "ABC");
  EXPECT_EQ(slot_.pending->received, 3u);
  EXPECT_EQ(chunk(base64(big)), std::to_string(3 + big.size()));
  // A plain comparison keeps the large text out of the message when it fails.
  EXPECT_TRUE(read_file(path) == "ABC" + big);
  EXPECT_EQ(events_.size(), 2u);

  // The decode decides before the file does.
  fs::remove(path);
  // The file is gone, yet the bad byte is what gets reported. The valid chunk that follows shows
  // that a missing file is not made anew.
  EXPECT_EQ(chunk("QUJD-"), "error: bad base64");
  EXPECT_EQ(chunk("QUJD"), "error: No such file or directory (os error 2)");
}

TEST_F(UpdateFolder, AFailedWriteKeepsItsBytesButNotTheCount) {
  const fs::path path = begin("ostel.deb");
  EXPECT_EQ(chunk("QUJD"), "3");
  const std::string big(4 * kUpdateWritePiece + 2, 'x');  // a multiple of 3
  // Room for the 3 bytes already there and two whole pieces, but not for a third.
  constexpr rlim_t kLimit = 2 * kUpdateWritePiece + 100;
  // In a child, whose file-size limit makes a write fail part of the way through.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Going over the limit raises SIGXFSZ, which ends the process by default; ignored, it lets the
    // write fail with EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kLimit, kLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
    // One step a statement: the operands of + are read in no fixed order.
    std::string seen = chunk(base64(big));
    seen += "|" + std::to_string(fs::file_size(path));
    seen += "|" + std::to_string(slot_.pending->received);
    // A bad chunk is refused as bad even when its writes fail too.
    seen += "|" + chunk(base64(big) + "-");
    // The size is still the limit: the refused chunk adds nothing, and it does not remove what the
    // failed one before it left.
    seen += "|" + std::to_string(fs::file_size(path));
    (void)!write(report[1], seen.data(), seen.size());
    // Leaves at once, so that the child neither runs TearDown, which would delete the parent's
    // folder, nor carries on with the other tests.
    _exit(0);
  }
  // While the parent holds its own copy of the write end, the read loop below would never see the
  // end of the pipe.
  close(report[1]);
  std::string seen;
  char buffer[256];
  for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;)
    seen.append(buffer, static_cast<std::size_t>(got));
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(seen, "error: File too large (os error 27)|" + std::to_string(kLimit) + "|3|" +
                      "error: bad base64|" + std::to_string(kLimit));
}

// The text is checked before the slot, so a bad chunk is called bad even with nothing in progress.
// None of these calls makes the folder.
TEST_F(UpdateFolder, WithoutABeginNothingIsInProgress) {
  EXPECT_EQ(chunk("QUJD"), "error: no download in progress");
  EXPECT_EQ(chunk("QU-D"), "error: bad base64");
  EXPECT_EQ(install(), "error: no download in progress");
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_TRUE(events_.empty());
}

// The new download takes over the slot with its count at zero, while the first file stays on disk
// as it was.
TEST_F(UpdateFolder, ASecondBeginReplacesThePendingDownload) {
  const fs::path first = begin("first.deb");
  EXPECT_EQ(chunk("QUJD"), "3");
  const fs::path second = begin("second.deb", 100);
  EXPECT_EQ(chunk("RA"), "1");
  EXPECT_EQ(read_file(first), "ABC");
  EXPECT_EQ(read_file(second), "D");
  EXPECT_EQ(slot_.pending->total, 100u);

  // The same name again empties that file and restarts the count.
  EXPECT_EQ(begin("first.deb"), first.string());
  EXPECT_EQ(read_file(first), "");
  EXPECT_EQ(chunk("QUI"), "2");
  EXPECT_EQ(read_file(first), "AB");
}

// The file's size is compared with the received count first, and that count with the announced
// total after it. 12 bytes in the file and 12 received pass the first check and fail against the
// announced 10; 13 in the file fail the first. A missing file counts as incomplete, without the
// system's text.
TEST_F(UpdateFolder, InstallChecksTheFileAgainstWhatWasReceived) {
  const fs::path path = begin("setup.deb", 10);
  EXPECT_EQ(install(), "error: incomplete download");  // nothing received yet

  EXPECT_EQ(chunk("QUJDREVGR0hJSktM"), "12");  // 12 bytes of an announced 10
  EXPECT_EQ(install(), "error: size mismatch");

  write_file(path, "ABCDEFGHIJKLM");  // the file changed behind the shell's back
  EXPECT_EQ(install(), "error: incomplete download");

  fs::remove(path);
  EXPECT_EQ(install(), "error: incomplete download");
  EXPECT_EQ(chunk("QUJD"), "error: No such file or directory (os error 2)");
  EXPECT_EQ(slot_.pending->received, 12u);
  EXPECT_EQ(exits_scheduled_, 0);
}

// The file is made with mode 0600 and install does not add the execute bit for this kind, so the
// start fails with EACCES. The slot keeps the download and no exit is scheduled.
TEST_F(UpdateFolder, SilentSetupIsStartedDirectlyAndFailsWithoutExecutePermission) {
  const fs::path path = begin("Setup.EXE", 3);
  EXPECT_EQ(chunk("QUJD"), "3");
  EXPECT_EQ(install(), "error: Failed to start installer: Permission denied (os error 13)");
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(exits_scheduled_, 0);
  ASSERT_TRUE(slot_.pending);
  EXPECT_EQ(slot_.pending->received, 3u);
}

TEST_F(UpdateFolder, AppImageIsMadeExecutableAndStartedWithoutArguments) {
  const std::string program = read_file(FD_RECORDER);
  const fs::path path = begin("my app.AppImage");  // no total: the size check is skipped
  EXPECT_EQ(path.filename(), "myapp.AppImage");
  // Two chunks, the first with MIME line breaks.
  const std::string encoded = base64(program);
  // Rounded down to a multiple of 4 letters, so the first chunk ends on a whole group and gives
  // half / 4 * 3 bytes: 20 letters would split after 8, which is 6 bytes.
  const std::size_t half = encoded.size() / 8 * 4;
  std::string first = encoded.substr(0, half);
  // Steps by 78 because each insertion moves the remaining text on by the two characters of the
  // line break.
  for (std::size_t i = 76; i < first.size(); i += 78) first.insert(i, "\r\n");
  EXPECT_EQ(chunk(first), std::to_string(half / 4 * 3));
  EXPECT_EQ(chunk(encoded.substr(half)), std::to_string(program.size()));
  EXPECT_EQ(events_.back(),
            (nlohmann::ordered_json{{"received", program.size()}, {"total", 0}, {"percent", -1}}));

  EXPECT_EQ(install(), path.string());
  EXPECT_EQ(mode_of(path), 0700u);
  EXPECT_EQ(exits_scheduled_, 1);
  const auto runs = wait_for_records("myapp.AppImage", 1);
  ASSERT_EQ(runs.size(), 1u);
  // The list includes argv[0], so a single entry means that no arguments were passed.
  EXPECT_EQ(runs[0].args, (std::vector<std::string>{path.string()}));
  EXPECT_EQ(runs[0].stdout_target, "/dev/null");
  EXPECT_EQ(runs[0].stderr_target, "/dev/null");
  EXPECT_EQ(slot_.pending->path, path.string());  // install leaves the slot as it was
}

TEST_F(UpdateFolder, DebIsHandedToTheDesktopOpenerOnPath) {
  const fs::path path = begin("ostel.deb", 4);
  // Six letters without padding are 36 bits: 4 bytes, with 4 bits dropped.
  EXPECT_EQ(chunk("QUJDRA"), "4");

  // No opener on PATH: the start fails and no exit follows.
  fs::create_directories(root_ / "empty-bin");
  setenv("PATH", (root_ / "empty-bin").c_str(), 1);
  EXPECT_EQ(install(), "error: Failed to start installer: No such file or directory (os error 2)");
  EXPECT_EQ(exits_scheduled_, 0);

  const fs::path bin = root_ / "bin";
  const fs::path record = root_ / "opened.txt";
  fs::create_directories(bin);
  write_file(bin / "xdg-open", recorder(record));
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  // The test's opener comes first; the system folders stay because the script itself calls
  // readlink.
  setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  EXPECT_EQ(install(), path.string());
  EXPECT_EQ(exits_scheduled_, 1);
  ASSERT_TRUE(wait_for_file(record, "/dev/null\n/dev/null\n")) << read_file(record);
  EXPECT_EQ(read_file(record),
            (bin / "xdg-open").string() + "\n1\n" + path.string() + "\n/dev/null\n/dev/null\n");
  EXPECT_EQ(mode_of(path), 0600u);  // only an AppImage is made executable
}

// A trailing slash is not doubled. An empty TMPDIR is taken as given and makes the folder relative
// to the working directory; /tmp is used when the variable is not set at all.
TEST_F(UpdateFolder, TemporaryDirectoryComesFromTmpdirEvenWhenEmpty) {
  EXPECT_EQ(download_folder(), folder().string());
  setenv("TMPDIR", "/var/x/", 1);
  EXPECT_EQ(download_folder(), "/var/x/ostel-update");
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(download_folder(), "ostel-update");
  unsetenv("TMPDIR");
  EXPECT_EQ(download_folder(), "/tmp/ostel-update");
}

// The answer is text for JSON, which has to be UTF-8, so it shows U+FFFD for the odd byte. The
// slot and the disk keep the real bytes, so the answered path does not open this file.
TEST_F(UpdateFolder, AnsweredPathReplacesBytesThatAreNotUtf8) {
  const fs::path odd = root_ / "odd\xff";
  setenv("TMPDIR", odd.c_str(), 1);
  auto answer = ostel_update_begin(slot_, "x.deb", std::nullopt);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer.value(), ostel::fw::Json(path_text((odd / "ostel-update" / "x.deb").string())));
  EXPECT_NE(answer.value().get<std::string>().find("odd\xef\xbf\xbd/ostel-update/x.deb"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(odd / "ostel-update" / "x.deb"));
  EXPECT_EQ(slot_.pending->path, (odd / "ostel-update" / "x.deb").string());
}

// Runs `command` with sh as another user, the way a second local user would act on a
// shared temporary directory. Its exit status, or -1.
int as_other_user(const std::string& command) {
  // Changing the user and group and dropping the groups needs privileges, so the tests that rely
  // on this have to run as root or the like.
  const char* argv[] = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "sh",
                        "-c",      command.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "setpriv", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    return -1;
  }
  int status = 0;
  // A command ended by a signal has no exit status and gives -1 too.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// TMPDIR a shared sticky directory like /tmp, reachable by the other user, and a creation
// mask that would leave everything open.
class SharedTmpdir : public UpdateFolder {
 protected:
  void SetUp() override {
    UpdateFolder::SetUp();
    // mkdtemp makes the root private; the execute bit lets the other user pass through to the
    // shared directory without listing the root.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    tmpdir_ = root_ / "shared";
    fs::create_directories(tmpdir_);
    // Anyone may create entries here, but the sticky bit keeps users other than the owners from
    // removing or renaming them.
    fs::permissions(tmpdir_, fs::perms::all | fs::perms::sticky_bit);
    setenv("TMPDIR", tmpdir_.c_str(), 1);
    victim_ = root_ / "victim.txt";
    write_file(victim_, "the victim's own file");
  }
  // A tagged copy of the recorder, owned by the other user: as large as our tagged copy.
  fs::path attackers_program(const std::string& tag) {
    const fs::path path = tmpdir_ / ("program-" + tag);
    ostel::test::write_tagged_recorder(FD_RECORDER, path, tag);
    // EXPECT and not ASSERT, since a fatal check returns without a value and cannot stand in a
    // function that returns one.
    EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);
    return path;
  }
  fs::path victim_;
};

TEST_F(SharedTmpdir, AFolderOfAnotherUserOrOpenToAllIsRefused) {
  const std::string f = folder().string();
  // Begins with "&&", so it has to follow another command; "true" serves where there is nothing
  // else to do first.
  const std::string plant = " && ln -s " + victim_.string() + " " + f + "/x.deb";
  const struct {
    std::string what;
    std::string by_other_user;  // what the other user did first
    bool our_open_folder;
  } cases[] = {
      {"another user's private folder", "mkdir -m 0700 " + f, false},
      {"another user's folder open to all", "mkdir -m 0777 " + f + plant, false},
      {"our folder open to all", "true", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder());
    if (c.our_open_folder) {
      fs::create_directory(folder());
      fs::permissions(folder(), fs::perms::all);
      // The folder is ours but open, so the other user can place a link in it under the
      // installer's name. Begin has to refuse before touching that link, or the file behind it
      // could change.
      ASSERT_EQ(as_other_user("true" + plant), 0);
    } else {
      ASSERT_EQ(as_other_user(c.by_other_user), 0);
    }
    EXPECT_EQ(begin("x.deb"), "error: " + std::string(kForeignDownloadFolder));
    EXPECT_FALSE(slot_.pending);
    EXPECT_EQ(read_file(victim_), "the victim's own file");
  }

  // A folder opened to all after the download began: nothing more is written or started.
  fs::remove_all(folder());
  const fs::path path = begin("x.deb");
  EXPECT_EQ(chunk("QUJD"), "3");
  // The folder passed the check in begin; chunk and install must each look again to notice the
  // change.
  fs::permissions(folder(), fs::perms::all);
  EXPECT_EQ(chunk("QUJD"), "error: " + std::string(kForeignDownloadFolder));
  EXPECT_EQ(install(), "error: " + std::string(kForeignDownloadFolder));
  EXPECT_EQ(read_file(path), "ABC");
  EXPECT_EQ(exits_scheduled_, 0);
}

TEST_F(SharedTmpdir, ASwappedInstallerNeverRuns) {
  // Both tags have 8 letters, so the two programs are equally large and a comparison of sizes
  // cannot tell them apart.
  ostel::test::write_tagged_recorder(FD_RECORDER, root_ / "ours", "ORIGINAL");
  const std::string ours = read_file(root_ / "ours");
  const fs::path path = begin("x.AppImage", ours.size());
  EXPECT_EQ(chunk(base64(ours)), std::to_string(ours.size()));
  EXPECT_EQ(mode_of(folder()), 0700u);
  EXPECT_EQ(mode_of(path), 0600u);

  // The other user tries to put a program of the same size in its place: in place, by a
  // rename over it, by a rename of the folder.
  const fs::path evil = attackers_program("EVILEVIL");
  ASSERT_EQ(fs::file_size(evil), ours.size());
  const std::string e = evil.string(), p = path.string(), f = folder().string();
  for (const std::string& swap :
       {"cat " + e + " > " + p, "mv -f " + e + " " + p, "mv " + f + " " + f + ".old"}) {
    SCOPED_TRACE(swap);
    // The first two fail because the 0700 folder cannot be entered by the other user, the third
    // because the sticky bit keeps them from renaming a folder they do not own.
    EXPECT_NE(as_other_user(swap), 0);
  }
  EXPECT_EQ(read_file(path), ours);

  // A swap between the check and the start, which only the owner could still do: the
  // checked file runs all the same.
  auto checked = check_installer(*slot_.pending);
  ASSERT_TRUE(checked.ok()) << checked.error();
  fs::copy_file(evil, folder() / "replacement");
  // The path now names the other program, while the checked result still stands for the file that
  // was examined; the record's tag tells which one ran.
  fs::rename(folder() / "replacement", path);
  auto started = start_installer(checked.value());
  ASSERT_TRUE(started.ok()) << started.error();
  const auto runs = wait_for_records("x.AppImage", 1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].tag, "ORIGINAL");

  // The opener gets a path, so a swap after the check stops the start.
  const fs::path deb = begin("x.deb", 4);
  EXPECT_EQ(chunk("QUJDRA"), "4");
  auto checked_deb = check_installer(*slot_.pending);
  ASSERT_TRUE(checked_deb.ok()) << checked_deb.error();
  // As long as "ABCD", so the refusal cannot come from the size and must come from noticing that
  // it is a different file.
  write_file(folder() / "replacement", "EFGH");
  fs::rename(folder() / "replacement", deb);
  fs::create_directories(root_ / "bin");
  fs::copy_file(FD_RECORDER, root_ / "bin" / "xdg-open");
  setenv("PATH", (root_ / "bin").c_str(), 1);
  auto refused = start_installer(checked_deb.value());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), kInstallerReplaced);
  // There is nothing to wait for when no start is expected, so this gives an opener started by
  // mistake time to leave its record.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(ostel::test::read_child_records(root_ / "records", "xdg-open").empty());
  EXPECT_EQ(ostel::test::read_child_records(root_ / "records", "x.AppImage").size(), 1u);
}

}  // namespace

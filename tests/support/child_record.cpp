/*
 * Carries facts about a child process's start from the child to the test through small text files.
 * The child collects its arguments, open descriptors, output targets, signal masks and tag, and
 * writes them as key=value lines; the test side parses the same keys back, so both halves must
 * change together. A tag is a fixed-size trailer on a copied executable, which the running copy
 * finds by counting back from its own end.
 */
#include "child_record.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ostel::test {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTagMark = "TAG:";
constexpr std::size_t kTagSize = 8;

// Listing the directory needs a descriptor of its own, which would show up in the result and is
// left out. The result is empty if /proc/self/fd cannot be opened.
std::vector<int> open_descriptors() {
  std::vector<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return fds;
  const int own = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != own) fds.push_back(fd);
  }
  closedir(dir);
  std::sort(fds.begin(), fds.end());
  return fds;
}

std::string status_field(const std::string& name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The colon keeps a longer field name with the same beginning from matching.
    if (line.starts_with(name + ":"))
      return line.substr(line.find_first_not_of(" \t:", name.size()));
  }
  return {};
}

std::string link_target(const std::string& path) {
  std::error_code error;
  return fs::read_symlink(path, error).string();
}

// Reads the last 12 bytes, 4 for the mark and 8 for the tag. An executable without the mark gives
// an empty tag.
std::string own_tag() {
  std::ifstream exe("/proc/self/exe", std::ios::binary);
  exe.seekg(-static_cast<std::streamoff>(kTagMark.size() + kTagSize), std::ios::end);
  std::string tail(kTagMark.size() + kTagSize, '\0');
  if (!exe.read(tail.data(), static_cast<std::streamsize>(tail.size()))) return {};
  if (!tail.starts_with(kTagMark)) return {};
  return tail.substr(kTagMark.size());
}

}  // namespace

void write_child_record(int argc, char** argv) {
  const char* dir = std::getenv("FD_RECORD_DIR");
  if (dir == nullptr || argc < 1) return;
  // Taken first, before this process opens anything of its own.
  const std::vector<int> fds = open_descriptors();
  std::ostringstream record;
  for (int i = 0; i < argc; ++i) record << "arg=" << argv[i] << "\n";
  record << "fds=";
  for (std::size_t i = 0; i < fds.size(); ++i) record << (i ? " " : "") << fds[i];
  record << "\nstdout=" << link_target("/proc/self/fd/1")
         << "\nstderr=" << link_target("/proc/self/fd/2") << "\nsigblk=" << status_field("SigBlk")
         << "\nsigign=" << status_field("SigIgn") << "\ntag=" << own_tag() << "\n";
  const std::string name = fs::path(argv[0]).filename().string() + "." + std::to_string(getpid());
  const fs::path partial = fs::path(dir) / ("." + name);
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the rename. Until then its leading dot keeps it from matching the reader's prefix.
  std::ofstream(partial) << record.str();
  fs::rename(partial, fs::path(dir) / name);
}

std::vector<ChildRecord> read_child_records(const fs::path& dir, const std::string& program) {
  std::vector<ChildRecord> records;
  std::error_code error;
  // With the error code, a missing directory gives no records instead of throwing. The records
  // come in no particular order.
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    if (!entry.path().filename().string().starts_with(program + ".")) continue;
    ChildRecord record;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      const auto equals = line.find('=');
      const std::string key = line.substr(0, equals);
      // Only the first equals sign splits, so arg=--a=b gives the value --a=b.
      const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
      if (key == "arg") record.args.push_back(value);
      if (key == "fds") {
        std::istringstream numbers(value);
        for (int fd; numbers >> fd;) record.descriptors.push_back(fd);
      }
      if (key == "stdout") record.stdout_target = value;
      if (key == "stderr") record.stderr_target = value;
      if (key == "sigblk") record.signals_blocked = value;
      if (key == "sigign") record.signals_ignored = value;
      if (key == "tag") record.tag = value;
    }
    records.push_back(std::move(record));
  }
  return records;
}

void write_tagged_recorder(const fs::path& recorder, const fs::path& path, const std::string& tag) {
  // Overwriting starts from a clean copy, so an earlier tag does not stay in front of the new one.
  fs::copy_file(recorder, path, fs::copy_options::overwrite_existing);
  std::ofstream(path, std::ios::binary | std::ios::app) << kTagMark << tag.substr(0, kTagSize);
}

}  // namespace ostel::test

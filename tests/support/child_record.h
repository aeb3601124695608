// What a child process the shell starts sees of its start: a stand-in program (fd_recorder,
// or a test binary started as a second shell) writes one record per run into
// $FD_RECORD_DIR, and the tests read the records back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ostel::test {

struct ChildRecord {
  std::vector<std::string> args;  // from argv[0] on
  std::vector<int> descriptors;   // the open descriptors, ascending
  std::string stdout_target;      // what descriptors 1 and 2 point at
  std::string stderr_target;
  std::string signals_blocked;  // SigBlk and SigIgn of /proc/self/status
  std::string signals_ignored;
  std::string tag;  // the tag appended to the running executable, if any
};

// Writes this process's record; the file is named after argv[0]'s last component and the pid.
void write_child_record(int argc, char** argv);

// The records in `dir` whose name starts with `program` and a dot.
std::vector<ChildRecord> read_child_records(const std::filesystem::path& dir,
                                            const std::string& program);

// A copy of the recorder `recorder` at `path` with `tag` (8 characters) appended: an ELF
// runs the same with bytes after its end, and the copy names itself in its records.
void write_tagged_recorder(const std::filesystem::path& recorder, const std::filesystem::path& path,
                           const std::string& tag);

}  // namespace ostel::test

// Catching this process's standard error, for the tests of the sign-in's log lines.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ostel::signin::testing {

// Standard error of this process, kept in a file while it lives.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    char pattern[] = "/tmp/ostel-test-stderr-XXXXXX";
    file_ = mkstemp(pattern);
    path_ = pattern;
    saved_ = dup(2);
    dup2(file_, 2);
  }
  ~StderrCapture() {
    restore();
    ::unlink(path_.c_str());
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // The log lines of the sign-in (other libraries may write warnings of their own).
  std::vector<std::string> signin_lines() {
    restore();
    std::ifstream in(path_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("[ostel-signin] ", 0) == 0) lines.push_back(line);
    }
    return lines;
  }
  std::string text() {
    restore();
    std::ifstream in(path_);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    close(file_);
    saved_ = -1;
  }
  int file_ = -1;
  int saved_ = -1;
  std::string path_;
};

// The "[ostel-signin] " lines that f writes to standard error.
template <class F>
std::vector<std::string> signin_lines_of(F f) {
  StderrCapture capture;
  f();
  return capture.signin_lines();
}

}  // namespace ostel::signin::testing

// A separate process that takes the device lock, for the tests of exclusion between
// processes.
//   lock_worker hammer <dir> <rounds>   take and release the lock <rounds> times; inside,
//                                       prove that no one else is inside
//   lock_worker hold <dir> <ms> <ready> take the lock, create <ready>, hold it <ms>
#include "shared-signin/src/device_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using ostel::signin::acquire_device_lock;

int main(int argc, char** argv) {
  if (argc < 4) return 64;
  const std::string mode = argv[1];
  const std::filesystem::path dir = argv[2];
  if (mode == "hammer") {
    const int rounds = std::atoi(argv[3]);
    const std::string inside = (dir / "inside").string();
    const std::string log = (dir / "holdings").string();
    for (int i = 0; i < rounds; ++i) {
      auto lock = acquire_device_lock(dir, std::chrono::seconds(20));
      if (!lock) {
        std::fprintf(stderr, "no lock: %s\n", lock.error().text.c_str());
        return 3;
      }
      const int fd = ::open(inside.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      if (fd < 0) {
        std::fprintf(stderr, "two holders at once\n");
        return 1;
      }
      ::close(fd);
      const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      const std::string line = std::to_string(::getpid()) + "\n";
      (void)!::write(log_fd, line.data(), line.size());
      ::close(log_fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ::unlink(inside.c_str());
    }
    return 0;
  }
  if (mode == "hold" && argc >= 5) {
    auto lock = acquire_device_lock(dir, std::chrono::seconds(20));
    if (!lock) return 3;
    const int fd = ::open(argv[4], O_WRONLY | O_CREAT, 0600);
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[3])));
    return 0;
  }
  return 64;
}

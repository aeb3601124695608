// A stand-in for every program the shell starts (which, spd-say, xdg-open, an installer):
// it records how it was started and ends with status 0.
#include "child_record.h"

int main(int argc, char** argv) {
  ostel::test::write_child_record(argc, argv);
  return 0;
}

/*
 * Readies the standard descriptors and ignores SIGPIPE before the shell starts.
 */
#include "src/main/shell_main.h"

int main(int argc, char** argv) {
  ostel::shell::prepare_process();
  ostel::shell::shell_main(argc, argv);
}

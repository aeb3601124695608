// A bare WebKitGTK window on one address: what the shell's start-up is measured against.
// Usage: bench_startup_baseline URL [CERT.pem]. The certificate is allowed for the URL's
// host before the first load, as the shell's test build does for a window's own host.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bench/support/bare_window.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  gtk_init(&argc, &argv);
  open_bare_window(argv[1], argc > 2 ? argv[2] : nullptr, nullptr);
  gtk_main();
  return 0;
}

#include "src/main/shell_main.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app-context/shell_context.h"
#include "base/os_error.h"
#include "framework/application.h"
#include "src/common/addresses.h"
#include "src/main/dispatcher.h"
#include "src/main/display_name.h"
#include "src/main/maintenance_flags.h"
#include "src/main/setup.h"

namespace ostel::shell {
namespace {

constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::abort();
}

struct ContextJob {
  std::unique_ptr<fw::AssetTable> assets;
  std::optional<fw::AppContext> context;
};

void* build_context_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  job->context.emplace(app_context::build_app_context(std::move(job->assets)));
  return nullptr;
}

// The context is built on a thread of its own with a large stack, and waited for at once.
fw::AppContext build_context_on_own_thread() {
  ContextJob job{app_context::make_asset_table(), std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, kContextStackSize);
  pthread_t thread;
  if (error == 0) error = pthread_create(&thread, &attributes, build_context_thread, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) fail("unable to create thread with 8MiB stack: " + base::os_error_text(error));
  pthread_join(thread, nullptr);
  if (!job.context) fail("the application context was not built");
  return std::move(*job.context);
}

void set_if_unset(const char* name) {
  // A variable set to anything, the empty text included, stays as it is.
  if (std::getenv(name) == nullptr) setenv(name, "1", 0);
}

}  // namespace

void prepare_process() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
      }
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
}

void shell_main(int argc, char** argv) {
  fw::AppContext context = build_context_on_own_thread();

  std::vector<std::string> arguments(argv, argv + argc);
  run_maintenance_flags(arguments);
  arguments.clear();

  // WebKit's DMA-BUF renderer and accelerated compositing fail to draw on many desktops
  // (some GPU drivers, virtual machines, remote sessions): the window stays blank. The
  // panel needs neither, so both are off unless the user chose otherwise.
  set_if_unset("WEBKIT_DISABLE_DMABUF_RENDERER");
  set_if_unset("WEBKIT_DISABLE_COMPOSITING_MODE");

  std::optional<std::string> first_argument;
  if (argc > 1) first_argument = argv[1];
  const std::string start_address = choose_start_address(first_argument);

  std::string display_name = app_display_name();

  fw::AppBuilder(std::move(context))
      .invoke_handler(invoke_handler_entry)
      .setup([display_name = std::move(display_name),
              start_address](const std::shared_ptr<fw::Application>& app) mutable {
        return setup_app(app, std::move(display_name), start_address);
      })
      .run();
}

}  // namespace ostel::shell

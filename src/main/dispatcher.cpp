#include "src/main/dispatcher.h"

#include <exception>
#include <string>
#include <utility>

#include "framework/runtime.h"
#include "src/main/command_table.h"

namespace ostel::shell {
namespace {

// Answers the request exactly once, also when the body throws.
template <class Row>
void run_and_answer(const Row& row, fw::CommandRequest& request) {
  try {
    auto answer = row.run(request);
    if (answer) return request.responder.resolve(std::move(answer).value());
    request.responder.reject(answer.error());
  } catch (const std::exception& e) {
    if (!request.responder.answered()) {
      request.responder.reject("command " + std::string(row.name) + " failed: " + e.what());
    }
  } catch (...) {
    if (!request.responder.answered()) {
      request.responder.reject("command " + std::string(row.name) + " failed");
    }
  }
}

}  // namespace

bool dispatch_invoke(fw::CommandRequest request) {
  return visit_command(request.command, [&](const auto& row) {
    if (row.mode == RunMode::on_main_thread) return run_and_answer(row, request);
    // Started and forgotten. A task the runtime drops unrun releases the request, and the
    // responder's sink then answers the page.
    fw::Runtime::get().spawn(
        [&row, taken = std::move(request)]() mutable { run_and_answer(row, taken); });
  });
}

bool invoke_handler_entry(fw::CommandRequest request) {
  return dispatch_invoke(std::move(request));
}

}  // namespace ostel::shell

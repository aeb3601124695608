/*
 * Takes a command's inputs from the request's window, each supplier answering with an error when
 * its input cannot be had.
 */
#include "src/main/command_row.h"

#include <string>

namespace ostel::shell {

fw::Result<CallingPage> supply_calling_window(const fw::CommandRequest& request) {
  if (!request.window) return fw::Error{std::string(kNotAWebviewWindow)};
  // The page refers to the window and address without copying them, so they must outlive it.
  return CallingPage{*request.window, request.caller_address};
}

fw::Result<std::shared_ptr<fw::Application>> supply_application(const fw::CommandRequest& request) {
  std::shared_ptr<fw::Application> app;
  if (request.window) app = request.window->app();
  if (!app) return fw::Error{"the application is no longer running"};
  return app;
}

fw::Result<std::shared_ptr<UpdateSlot>> supply_update_slot(const fw::CommandRequest& request) {
  std::shared_ptr<UpdateSlot> slot;
  if (request.window) {
    if (auto app = request.window->app()) slot = app->state<UpdateSlot>();
  }
  // One error covers a missing window, application or slot.
  if (!slot) return fw::Error{"the update state is not registered"};
  return slot;
}

}  // namespace ostel::shell

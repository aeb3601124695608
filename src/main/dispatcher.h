// The shell's command dispatcher: the framework's one invoke handler, over the command
// table. It runs a command inline or as a task and answers every request it takes exactly
// once.
#pragma once

#include "framework/command_request.h"

namespace ostel::shell {

// Registered with the application builder; holds no data of its own.
bool invoke_handler_entry(fw::CommandRequest request);

// True when the name belongs to the command table: the request has then been answered, or
// a task that will answer it has been started. False for any other name: the request is
// released unanswered and the framework answers "Command {} not found".
bool dispatch_invoke(fw::CommandRequest request);

}  // namespace ostel::shell

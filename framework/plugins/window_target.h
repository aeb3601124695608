// The window a window or webview command acts on, and geometry in physical pixels.
#pragma once

#include <string>

#include "framework/application.h"
#include "framework/command_request.h"
#include "framework/plugins/args.h"
#include "framework/result.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _GdkMonitor GdkMonitor;

namespace ostel::fw::plugins {

struct TargetWindow {
  std::string label;
  GtkWindow* window = nullptr;
};

// The window named by the optional `label` argument, else the calling window.
Result<TargetWindow> target_window(Application& app, const CommandRequest& request,
                                   const Args& args);

// The label of the calling window (its webview's label when no window travels along).
std::string calling_label(const CommandRequest& request);

int window_scale(GtkWindow* window);
Json position_json(Json x, Json y);
Json size_json(Json width, Json height);
// {name, size, position, scaleFactor, workArea: {position, size}}, physical pixels.
Json monitor_json(GdkMonitor* monitor);

}  // namespace ostel::fw::plugins

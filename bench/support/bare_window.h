// The bare WebKitGTK window the benchmarks measure the shell against.
#pragma once

#include <webkit2/webkit2.h>

// Shows a window of the shell's main window size, maximized, with a plain web view loading
// `url`; `cert_file`, when given, is allowed for the URL's host before the load, as the
// shell's test build does. `content` may be null. The caller runs gtk_main.
void open_bare_window(const char* url, const char* cert_file, WebKitUserContentManager* content);

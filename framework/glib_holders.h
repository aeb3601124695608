// The framework's GTK and WebKit code names base's GLib holders without a prefix.
#pragma once

#include "base/glib_ptr.h"

namespace ostel::fw {

// The framework's GTK and WebKit code holds every object it keeps through these.
using base::adopt_gref;
using base::GCharPtr;
using base::GErrorPtr;
using base::GRef;
using base::GUniquePtr;
using base::GWeak;
using base::ref_gref;
using base::sink_gref;

}  // namespace ostel::fw

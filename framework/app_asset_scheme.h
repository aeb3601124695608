// The app-asset URL scheme: serves the context's AssetTable to the webviews.
#pragma once

#include <memory>
#include <string>

#include "framework/application.h"

namespace ostel::fw {

// The address of an app-asset path ("index.html" or "/index.html").
std::string app_asset_url(const std::string& path);

// Registers the scheme on the application's web context. Main thread.
void register_app_asset_scheme(const std::shared_ptr<Application>& app);

}  // namespace ostel::fw

// Finding a page's resources: the calling webview's table and a typed resource in it.
#pragma once

#include <memory>
#include <string>

#include "framework/application.h"
#include "framework/command_request.h"
#include "framework/resource_table.h"
#include "framework/result.h"

namespace ostel::fw::plugins {

inline std::string invalid_rid_text(ResourceTable::Rid rid) {
  return "resource id " + std::to_string(rid) + " is invalid";
}

inline Result<ResourceTable*> webview_resources(Application& app, const CommandRequest& request) {
  ResourceTable* table = app.resources(request.webview_label);
  if (table == nullptr) return Error{"webview `" + request.webview_label + "` not found"};
  return table;
}

// The resource of type T under rid; a missing id, or one of another type, is invalid.
template <class T>
Result<std::shared_ptr<T>> lookup_resource(Application& app, const CommandRequest& request,
                                           ResourceTable::Rid rid) {
  auto table = webview_resources(app, request);
  if (!table.ok()) return Error{table.error()};
  auto resource = table.value()->template get<T>(rid);
  if (!resource) return Error{invalid_rid_text(rid)};
  return resource;
}

}  // namespace ostel::fw::plugins

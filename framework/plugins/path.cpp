// plugin:path — lexical path operations and the application's base directories.
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "base/os_error.h"
#include "framework/application.h"
#include "framework/plugin.h"
#include "framework/plugins/answer.h"
#include "framework/plugins/args.h"
#include "framework/plugins/path_rules.h"

namespace ostel::fw {

namespace {

using plugins::Args;

Result<Json> basename_command(const Args& args) {
  auto path = args.required<std::string>("path");
  if (!path.ok()) return Error{path.error()};
  auto ext = args.optional<std::string>("ext");
  if (!ext.ok()) return Error{ext.error()};
  std::optional<std::string_view> suffix;
  if (ext.value()) suffix = *ext.value();
  auto name = plugins::path_basename(path.value(), suffix);
  if (!name.ok()) return Error{name.error()};
  return Json(name.value());
}

Result<Json> dirname_command(const Args& args) {
  auto path = args.required<std::string>("path");
  if (!path.ok()) return Error{path.error()};
  auto dir = plugins::path_dirname(path.value());
  if (!dir.ok()) return Error{dir.error()};
  return Json(dir.value());
}

Result<Json> extname_command(const Args& args) {
  auto path = args.required<std::string>("path");
  if (!path.ok()) return Error{path.error()};
  auto ext = plugins::path_extname(path.value());
  if (!ext.ok()) return Error{ext.error()};
  return Json(ext.value());
}

Result<Json> is_absolute_command(const Args& args) {
  auto path = args.required<std::string>("path");
  if (!path.ok()) return Error{path.error()};
  return Json(plugins::is_absolute_path(path.value()));
}

Result<Json> join_command(const Args& args) {
  auto paths = args.required<std::vector<std::string>>("paths");
  if (!paths.ok()) return Error{paths.error()};
  return Json(plugins::join_paths(paths.value()));
}

Result<Json> normalize_command(const Args& args) {
  auto path = args.required<std::string>("path");
  if (!path.ok()) return Error{path.error()};
  return Json(plugins::normalize_path(path.value()));
}

Result<Json> resolve_command(const Args& args) {
  auto paths = args.required<std::vector<std::string>>("paths");
  if (!paths.ok()) return Error{paths.error()};
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (ec) return Error{base::os_error_text(ec.value())};
  return Json(plugins::resolve_paths(cwd.string(), paths.value()));
}

Result<plugins::BaseDirectory> read_base_directory(const Args& args) {
  auto raw = args.required<Json>("directory");
  if (!raw.ok()) return Error{raw.error()};
  const Json& value = raw.value();
  std::optional<plugins::BaseDirectory> directory;
  if (value.is_number_integer() || value.is_number_unsigned()) {
    directory = plugins::base_directory_from_number(value.get<long long>());
  } else if (value.is_string()) {
    directory = plugins::base_directory_from_name(value.get<std::string>());
  } else {
    return Error{args.frame("directory", "invalid type: " + describe_json(value) +
                                             ", expected a base directory number or name")};
  }
  if (!directory) {
    return Error{args.frame("directory", "invalid value: " + describe_json(value) +
                                             ", expected a base directory number or name")};
  }
  return *directory;
}

Result<Json> resolve_directory_command(Application& app, const Args& args) {
  auto directory = read_base_directory(args);
  if (!directory.ok()) return Error{directory.error()};
  auto path = args.optional<std::string>("path");
  if (!path.ok()) return Error{path.error()};
  auto base = plugins::resolve_base_directory(
      directory.value(), plugins::process_dir_env(app.context().config.identifier));
  if (!base.ok()) return Error{base.error()};
  if (!path.value()) return Json(base.value());
  return Json(plugins::join_paths({base.value(), *path.value()}));
}

class PathPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "path"; }

  bool invoke(Application& app, const std::string& command, CommandRequest& request) override {
    Args args(command, request.payload);
    using Handler = std::function<Result<Json>(const Args&)>;
    static const std::map<std::string, Handler, std::less<>> kPure{
        {"basename", basename_command}, {"dirname", dirname_command},
        {"extname", extname_command},   {"is_absolute", is_absolute_command},
        {"join", join_command},         {"normalize", normalize_command},
        {"resolve", resolve_command},
    };
    if (auto it = kPure.find(command); it != kPure.end()) {
      plugins::settle(request, it->second(args));
      return true;
    }
    if (command == "resolve_directory") {
      plugins::settle(request, resolve_directory_command(app, args));
      return true;
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_path_plugin() { return std::make_unique<PathPlugin>(); }

}  // namespace ostel::fw

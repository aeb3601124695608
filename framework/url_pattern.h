// URL patterns, read from a constructor string ("https://*.example.com/:path*") by the
// URL Pattern rules and matched against page URLs component by component.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ostel::fw {

class UrlPattern {
 public:
  // Compiles a constructor string without a base URL; nothing when it does not compile
  // (the standard's TypeError).
  static std::optional<UrlPattern> compile(std::string_view source);

  // As compile, for the origin patterns of command grants: an empty path (or a path of
  // just "/"), an empty query and an empty fragment each become "*", so the pattern
  // accepts every page of its origin.
  static std::optional<UrlPattern> compile_origin(std::string_view source);

  // True when url parses (without a base) and every component matches.
  bool matches(std::string_view url) const;

  UrlPattern(const UrlPattern&);
  UrlPattern& operator=(const UrlPattern&);
  UrlPattern(UrlPattern&&) noexcept;
  UrlPattern& operator=(UrlPattern&&) noexcept;
  ~UrlPattern();

  struct Impl;

 private:
  explicit UrlPattern(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace ostel::fw

// Parses arbitrary bytes as a URL, alone and against a few bases, reads every getter, and
// aborts when the href of a successful parse does not parse back to the same href.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/url.h"

namespace {

const url::Url* base_for(std::uint8_t selector) {
  static const url::Url bases[] = {
      *url::parse("https://user:pw@example.com:8080/a/b/c?q=1#frag"),
      *url::parse("file:///C:/dir/file"),
      *url::parse("file://host/share/x"),
      *url::parse("sc://opaque.host/p/q"),
      *url::parse("sc:/p/q"),
      *url::parse("data:text/plain,hello"),
  };
  const std::size_t count = sizeof bases / sizeof bases[0];
  return selector % (count + 1) == count ? nullptr : &bases[selector % (count + 1)];
}

void check(const std::optional<url::Url>& parsed, std::string_view input) {
  if (!parsed) return;
  const std::string href = parsed->href();
  // Every getter runs, so that a sanitizer sees a fault in any of them.
  const std::size_t total = parsed->protocol().size() + parsed->username().size() +
                            parsed->password().size() + parsed->host().size() +
                            parsed->hostname().size() + parsed->port().size() +
                            parsed->pathname().size() + parsed->search().size() +
                            parsed->hash().size() + parsed->origin().size();
  if (total == SIZE_MAX) std::abort();  // never; keeps the getters from being optimised out
  const auto again = url::parse(href);
  if (!again || again->href() != href) {
    std::fprintf(stderr, "input: %.*s\nhref: %s\nagain: %s\n", static_cast<int>(input.size()),
                 input.data(), href.c_str(), again ? again->href().c_str() : "(failure)");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check(url::parse(input), input);
  if (size > 0) {
    const std::string_view rest = input.substr(1);
    check(url::parse(rest, base_for(data[0])), rest);
  }
  return 0;
}

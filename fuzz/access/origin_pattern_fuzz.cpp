// Compiles "https://" + host pattern + a tail, and matches it against two pages: the input's
// URL and a page whose host is the pattern with its stars filled in. Aborts when
// OriginPattern disagrees with a plain reference: the host parser applied to each literal
// run, and a table-driven match of the runs against the page's host.
//
// Input: one selector byte, the host pattern, "\n", the page URL.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "framework/origin_pattern.h"
#include "url/host.h"
#include "url/url.h"

namespace {

constexpr std::string_view kTails[] = {"",    "/",  "?",  "#",  "/?",   "/#", "?#",
                                       "/?#", "/x", "?q", "#f", ":443", "//", ":8443/"};
constexpr std::string_view kFillers[] = {"", "a", "a.b", "x-y.", "."};

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i, from.size()) == from) {
      out += to;
      i += from.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

// The host parser on its own, as URL patterns canonicalise a hostname: the text must be
// UTF-8; tabs and newlines are dropped, then the special-scheme host parser runs.
std::optional<std::string> reference_host(std::string_view text) {
  const auto decoded = ostel::base::utf8_decode_strict(text);
  if (!decoded) return std::nullopt;
  std::u32string kept;
  for (char32_t c : *decoded) {
    if (c != '\t' && c != '\n' && c != '\r') kept.push_back(c);
  }
  const auto host = url::detail::parse_host(kept, false);
  if (!host) return std::nullopt;
  return host->text;
}

struct Reference {
  bool compiles = false;
  std::vector<std::string> runs;  // canonical literal text between the stars
};

Reference reference_compile(std::string_view host, std::string_view tail) {
  Reference r;
  // What follows the host must be an empty path, query or fragment, or nothing.
  std::string rest(tail);
  if (const std::size_t cut = host.find_first_of("/?#"); cut != std::string_view::npos) {
    rest = std::string(host.substr(cut)) + rest;
    host = host.substr(0, cut);
  }
  if (std::find(std::begin(kTails), std::begin(kTails) + 8, rest) == std::begin(kTails) + 8) {
    return r;
  }
  if (host.empty()) return r;
  if (host.front() == '[') {
    // Only the canonical text of an IPv6 address, each colon written "\:" (letters in any
    // case), is accepted.
    const auto canonical = reference_host(replaced(host, "\\:", ":"));
    if (!canonical || canonical->front() != '[' ||
        replaced(*canonical, ":", "\\:") != lowered(host)) {
      return r;
    }
    r.runs = {*canonical};
    r.compiles = true;
    return r;
  }
  for (char c : host) {
    if (std::string_view(":@\\[]{}()+").find(c) != std::string_view::npos) return r;
  }
  std::string run;
  for (std::size_t i = 0; i <= host.size(); ++i) {
    if (i < host.size() && host[i] != '*') {
      run += host[i];
      continue;
    }
    if (run.empty()) {
      r.runs.emplace_back();
    } else {
      const auto canonical = reference_host(run);
      if (!canonical) return r;
      r.runs.push_back(*canonical);
    }
    run.clear();
  }
  r.compiles = true;
  return r;
}

// Where each run may end, run by run: the first must start the host, a star before every
// later run may take any text, and the last must end the host.
bool reference_host_matches(const std::vector<std::string>& runs, std::string_view host) {
  const std::size_t n = host.size();
  std::vector<bool> ends(n + 1, false);
  if (host.substr(0, runs[0].size()) != runs[0]) return false;
  ends[runs[0].size()] = true;
  for (std::size_t k = 1; k < runs.size(); ++k) {
    std::vector<bool> next(n + 1, false);
    bool reachable = false;
    for (std::size_t start = 0; start <= n; ++start) {
      reachable = reachable || ends[start];
      if (reachable && host.substr(start, runs[k].size()) == runs[k]) {
        next[start + runs[k].size()] = true;
      }
    }
    ends = std::move(next);
  }
  return ends[n];
}

bool reference_matches(const Reference& r, const url::Url& page) {
  return page.protocol() == "https:" && page.port().empty() &&
         reference_host_matches(r.runs, page.hostname());
}

[[noreturn]] void differ(const std::string& source, std::string_view page, const char* what) {
  std::fprintf(stderr, "pattern: %s\npage: %.*s\n%s\n", source.c_str(),
               static_cast<int>(page.size()), page.data(), what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t selector = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t newline = input.find('\n');
  const std::string_view host = input.substr(0, newline);
  const std::string_view page_url =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  const std::string_view tail = kTails[selector % std::size(kTails)];

  const std::string source = "https://" + std::string(host) + std::string(tail);
  const auto pattern = ostel::fw::OriginPattern::compile(source);
  const Reference reference = reference_compile(host, tail);
  if (pattern.has_value() != reference.compiles) {
    differ(source, {},
           pattern ? "compiled; the reference refuses it" : "refused; the reference compiles it");
  }
  if (!pattern) return 0;

  std::string filled = "https://";
  for (char c : host.substr(0, host.find_first_of("/?#"))) {
    filled +=
        c == '*' ? std::string(kFillers[(selector / 16) % std::size(kFillers)]) : std::string(1, c);
  }
  filled += '/';
  for (std::string_view page : {page_url, std::string_view(filled)}) {
    const auto parsed = url::parse(page);
    if (!parsed) continue;
    if (pattern->matches(*parsed) != reference_matches(reference, *parsed)) {
      differ(source, page,
             pattern->matches(*parsed) ? "matches; the reference does not"
                                       : "does not match; the reference does");
    }
  }
  return 0;
}

// libcurl is loaded at its first use, not with the program. Linked in, it and the
// libraries it needs (OpenSSL, LDAP, SSH, RTMP, SASL) are mapped and relocated at every
// start, about 2.3 MiB of resident pages before the first window, while most starts make
// no sign-in request before the main page has loaded. These definitions of the libcurl
// calls the sign-in client makes forward to the library opened on demand.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// The soname of every libcurl with the calls below (7.66 and newer).
constexpr const char* kLibraryName = "libcurl.so.4";

using Callback = void (*)();

struct Curl {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  CURLM* (*multi_init)();
  CURLMcode (*multi_add_handle)(CURLM*, CURL*);
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
  CURLMcode (*multi_perform)(CURLM*, int*);
  CURLMcode (*multi_poll)(CURLM*, curl_waitfd[], unsigned int, int, int*);
  CURLMsg* (*multi_info_read)(CURLM*, int*);
  CURLMcode (*multi_cleanup)(CURLM*);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

[[noreturn]] void cannot_load(const char* what) {
  std::fprintf(stderr, "sign-in HTTP client: cannot load %s: %s\n", kLibraryName, what);
  std::abort();
}

template <typename Function>
void bind(void* library, const char* name, Function& out) {
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) cannot_load(name);
  out = reinterpret_cast<Function>(symbol);
}

Curl load() {
  void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) cannot_load(dlerror());
  Curl curl{};
  bind(library, "curl_global_init", curl.global_init);
  bind(library, "curl_easy_init", curl.easy_init);
  bind(library, "curl_easy_setopt", curl.easy_setopt);
  bind(library, "curl_easy_getinfo", curl.easy_getinfo);
  bind(library, "curl_easy_cleanup", curl.easy_cleanup);
  bind(library, "curl_multi_init", curl.multi_init);
  bind(library, "curl_multi_add_handle", curl.multi_add_handle);
  bind(library, "curl_multi_remove_handle", curl.multi_remove_handle);
  bind(library, "curl_multi_perform", curl.multi_perform);
  bind(library, "curl_multi_poll", curl.multi_poll);
  bind(library, "curl_multi_info_read", curl.multi_info_read);
  bind(library, "curl_multi_cleanup", curl.multi_cleanup);
  bind(library, "curl_slist_append", curl.slist_append);
  bind(library, "curl_slist_free_all", curl.slist_free_all);
  return curl;  // the library stays open for the life of the process
}

const Curl& curl() {
  static const Curl loaded = load();  // thread-safe once
  return loaded;
}

}  // namespace

// Hidden: the program exports its symbols (GTK's modules want that), and libcurl's own
// calls of these names must reach libcurl itself, not these forwarders.
#define OSTEL_CURL_FORWARDER __attribute__((visibility("hidden")))

extern "C" {

OSTEL_CURL_FORWARDER CURLcode curl_global_init(long flags) { return curl().global_init(flags); }

OSTEL_CURL_FORWARDER CURL* curl_easy_init() { return curl().easy_init(); }

// The argument's type follows from the option's number range, as libcurl reads it.
OSTEL_CURL_FORWARDER CURLcode curl_easy_setopt(CURL* easy, CURLoption option, ...) {
  va_list arguments;
  va_start(arguments, option);
  CURLcode result;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    result = curl().easy_setopt(easy, option, va_arg(arguments, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    result = curl().easy_setopt(easy, option, va_arg(arguments, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    result = curl().easy_setopt(easy, option, va_arg(arguments, Callback));
  } else if (option < CURLOPTTYPE_BLOB) {
    result = curl().easy_setopt(easy, option, va_arg(arguments, curl_off_t));
  } else {
    result = curl().easy_setopt(easy, option, va_arg(arguments, void*));
  }
  va_end(arguments);
  return result;
}

// Every CURLINFO takes a pointer to where the answer goes.
OSTEL_CURL_FORWARDER CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, ...) {
  va_list arguments;
  va_start(arguments, info);
  CURLcode result = curl().easy_getinfo(easy, info, va_arg(arguments, void*));
  va_end(arguments);
  return result;
}

OSTEL_CURL_FORWARDER void curl_easy_cleanup(CURL* easy) { curl().easy_cleanup(easy); }

OSTEL_CURL_FORWARDER CURLM* curl_multi_init() { return curl().multi_init(); }

OSTEL_CURL_FORWARDER CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
  return curl().multi_add_handle(multi, easy);
}

OSTEL_CURL_FORWARDER CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
  return curl().multi_remove_handle(multi, easy);
}

OSTEL_CURL_FORWARDER CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  return curl().multi_perform(multi, running);
}

OSTEL_CURL_FORWARDER CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[],
                                               unsigned int count, int timeout_ms, int* ready) {
  return curl().multi_poll(multi, extra, count, timeout_ms, ready);
}

OSTEL_CURL_FORWARDER CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) {
  return curl().multi_info_read(multi, queued);
}

OSTEL_CURL_FORWARDER CURLMcode curl_multi_cleanup(CURLM* multi) {
  return curl().multi_cleanup(multi);
}

OSTEL_CURL_FORWARDER curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  return curl().slist_append(list, text);
}

OSTEL_CURL_FORWARDER void curl_slist_free_all(curl_slist* list) { curl().slist_free_all(list); }

}  // extern "C"

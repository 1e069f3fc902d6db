#include "parameter/http_fetch.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <memory>

#include "platform/shared_library.h"
#include "url/url.h"
#include "value/whole_file.h"

namespace parameter {
namespace {

// The few libcurl entry points a GET needs, resolved from the shared library so that lvctl
// never links it.
struct Curl {
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

struct Loaded {
  Curl curl{};
  std::string error;  // why libcurl is unavailable; empty when loaded
};

template <class F>
bool resolve(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name));
  return out != nullptr;
}

Loaded load() {
  Loaded l;
  const std::string file = platform::SharedLibraryFile("curl", 4);
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    l.error = std::string("HTTP client unavailable: ") + (why ? why : "cannot load " + file);
    return l;
  }
  Curl& c = l.curl;
  if (!resolve(library, "curl_easy_init", c.easy_init) || !resolve(library, "curl_easy_setopt", c.easy_setopt) ||
      !resolve(library, "curl_easy_perform", c.easy_perform) ||
      !resolve(library, "curl_easy_getinfo", c.easy_getinfo) ||
      !resolve(library, "curl_easy_cleanup", c.easy_cleanup) ||
      !resolve(library, "curl_easy_strerror", c.easy_strerror) ||
      !resolve(library, "curl_slist_append", c.slist_append) ||
      !resolve(library, "curl_slist_free_all", c.slist_free_all)) {
    l.error = "HTTP client unavailable: " + file + " lacks a needed function";
  }
  return l;
}

const Loaded& loaded() {
  static const Loaded l = load();
  return l;
}

struct Body {
  std::string bytes;
  std::size_t limit;
  bool tooLarge = false;
};

// Room for `more` bytes, never past the limit: the string's own growth doubles its capacity,
// which for a body near the limit would ask for twice the limit while holding it. Capacities
// double up to half the limit and then go straight to the limit, so the copy made when growing
// never holds more than the limit either.
void makeRoom(Body& body, std::size_t more) {
  std::string& bytes = body.bytes;
  const std::size_t needed = bytes.size() + more;  // at most the limit: checked before
  if (needed <= bytes.capacity()) return;
  std::size_t capacity = std::max(needed, 2 * bytes.capacity());
  if (capacity > body.limit / 2) capacity = body.limit;
  // A fresh string takes exactly the capacity asked; reserve() on a full one would double it.
  std::string grown;
  grown.reserve(capacity);
  grown.append(bytes);
  bytes.swap(grown);
}

// Taking less than offered makes libcurl end the transfer with a write error.
size_t appendBody(char* data, size_t size, size_t count, void* user) {
  Body& body = *static_cast<Body*>(user);
  const size_t n = size * count;
  if (n > body.limit - body.bytes.size()) {
    body.tooLarge = true;
    return 0;
  }
  makeRoom(body, n);
  body.bytes.append(data, n);
  return n;
}

}  // namespace

value::Result<std::string> httpGet(const std::string& url, const FetchHeaders& headers, std::size_t limit,
                                   std::chrono::seconds stall) {
  const Loaded& l = loaded();
  if (!l.error.empty()) return value::fail(l.error);
  const Curl& c = l.curl;

  std::unique_ptr<CURL, void (*)(CURL*)> easy(c.easy_init(), c.easy_cleanup);
  if (!easy) return value::fail("HTTP client: cannot create a transfer");
  // An empty "Accept:" removes libcurl's default one: only plist fetches name a type.
  curl_slist* list = c.slist_append(
      nullptr, headers.acceptPlist ? "Accept: application/xml, application/x-plist" : "Accept:");
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerList(list, c.slist_free_all);

  Body body{.bytes = {}, .limit = limit};
  char errorText[CURL_ERROR_SIZE] = {};
  CURL* h = easy.get();
  c.easy_setopt(h, CURLOPT_URL, url.c_str());
  c.easy_setopt(h, CURLOPT_HTTPGET, 1L);
  c.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  c.easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  c.easy_setopt(h, CURLOPT_HTTPHEADER, list);
  if (!headers.userAgent.empty()) c.easy_setopt(h, CURLOPT_USERAGENT, headers.userAgent.c_str());
  c.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  c.easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  // Neither the URL nor a redirect may lead anywhere but http and https (no file://, no ftp).
  if (c.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK ||
      c.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") != CURLE_OK) {
    return value::fail("HTTP client unavailable: libcurl too old to restrict protocols");
  }
  // A server that stalls must not hold the run for ever: connecting (with TLS) gets the dial's
  // 30 seconds, a transfer that moves no byte for `stall` (30 seconds) ends, and so does any after
  // 10 minutes.
  c.easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
  c.easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  c.easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max<std::chrono::seconds::rep>(stall.count(), 1)));
  c.easy_setopt(h, CURLOPT_TIMEOUT, 600L);
  c.easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  c.easy_setopt(h, CURLOPT_WRITEFUNCTION, &appendBody);
  c.easy_setopt(h, CURLOPT_WRITEDATA, &body);

  CURLcode rc = c.easy_perform(h);
  if (body.tooLarge) return value::fail(value::TooLarge(url::Redacted(url), limit));
  if (rc != CURLE_OK) return value::fail(errorText[0] != 0 ? std::string(errorText) : c.easy_strerror(rc));
  long status = 0;
  c.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // libcurl fails 4xx and 5xx itself; a final 1xx or 3xx is no content either.
  if (status < 200 || status > 299)
    return value::fail("The requested URL returned error: " + std::to_string(status));
  return std::move(body.bytes);
}

}  // namespace parameter

#include "transfer.hpp"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace piclink {
namespace {

struct easy_cleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using easy_handle = std::unique_ptr<CURL, easy_cleanup>;

struct slist_cleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using header_list = std::unique_ptr<curl_slist, slist_cleanup>;

struct url_cleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using url_handle = std::unique_ptr<CURLU, url_cleanup>;

// The size of the buffer that libcurl hands the body's reads. For a big file 256 KiB takes
// a third less CPU time than libcurl's default of 64 KiB; larger buffers save no more and
// only add to the resident memory.
constexpr long upload_buffer_size = 256 * 1024;

// libcurl's global state, set up once for the whole run and torn down at exit.
class curl_library {
 public:
  curl_library() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw std::runtime_error("cannot initialise libcurl");
    }
  }
  ~curl_library() { curl_global_cleanup(); }
  curl_library(const curl_library&) = delete;
  curl_library& operator=(const curl_library&) = delete;
};

void ensure_curl_initialised() { static const curl_library library; }

// What the callbacks share with post() during one exchange.
struct exchange {
  request_body* body = nullptr;
  const progress_callback* progress = nullptr;
  std::string response;
  std::size_t max_reply_bytes = 0;
  std::string callback_failure;  // set when a callback stopped the transfer
};

size_t read_body(char* buffer, size_t size, size_t count, void* context) {
  auto& state = *static_cast<exchange*>(context);
  const std::size_t got = state.body->read(buffer, size * count);
  if (got == request_body::failed) {
    state.callback_failure = state.body->failure();
    return CURL_READFUNC_ABORT;
  }
  return got;
}

int seek_body(void* context, curl_off_t offset, int origin) {
  auto& state = *static_cast<exchange*>(context);
  if (origin != SEEK_SET || offset != 0) return CURL_SEEKFUNC_CANTSEEK;
  return state.body->rewind() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

size_t write_reply(char* data, size_t size, size_t count, void* context) {
  auto& state = *static_cast<exchange*>(context);
  const std::size_t bytes = size * count;
  if (bytes > state.max_reply_bytes - state.response.size()) {
    state.callback_failure = "the reply is larger than " +
                             std::to_string(state.max_reply_bytes >> 20) +
                             " MiB, far beyond any real reply";
    return CURL_WRITEFUNC_ERROR;
  }
  state.response.append(data, bytes);
  return bytes;
}

// Hands libcurl's count of body bytes sent to the progress callback; never stops the transfer.
int report_progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  const auto& state = *static_cast<exchange*>(context);
  (*state.progress)(static_cast<std::uint64_t>(uploaded), state.body->size());
  return 0;
}

// An endpoint address, parsed once: the transfer is handed the parsed form.
struct endpoint {
  url_handle url;
  std::string scheme;  // lower case
};

// Parses target, which must be an absolute http or https URL; otherwise says why not.
std::variant<endpoint, transfer_failure> parse_endpoint(const std::string& target) {
  url_handle url(curl_url());
  if (!url) throw std::bad_alloc();
  if (const CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, target.c_str(), 0)) {
    return transfer_failure{std::string("invalid endpoint address: ") + curl_url_strerror(code)};
  }
  char* scheme = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || scheme == nullptr) {
    return transfer_failure{"invalid endpoint address: no scheme"};
  }
  std::string name(scheme);
  curl_free(scheme);
  if (name != "http" && name != "https") {
    return transfer_failure{"unsupported scheme \"" + name +
                            "\" in endpoint address: use http or https"};
  }
  return endpoint{std::move(url), std::move(name)};
}

// The value of a header in the last reply (not a redirect's), or empty.
std::string last_reply_header(CURL* handle, const char* name) {
  curl_header* header = nullptr;
  if (curl_easy_header(handle, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK) return {};
  return header->value;
}

// Sets an option, turning the rare refusal into an exception: it means a broken libcurl.
template <typename Value>
void set(CURL* handle, CURLoption option, Value value) {
  if (curl_easy_setopt(handle, option, value) != CURLE_OK) {
    throw std::runtime_error("libcurl refused an option");
  }
}

}  // namespace

std::variant<http_reply, transfer_failure> post(const std::string& target,
                                                const std::string& content_type, request_body& body,
                                                const transfer_limits& limits,
                                                const progress_callback& progress) {
  ensure_curl_initialised();
  auto parsed = parse_endpoint(target);
  if (auto* failure = std::get_if<transfer_failure>(&parsed)) return *failure;
  const endpoint& address = std::get<endpoint>(parsed);
  const bool secure = address.scheme == "https";

  easy_handle handle(curl_easy_init());
  if (!handle) throw std::bad_alloc();
  CURL* h = handle.get();
  exchange state;
  state.body = &body;
  state.max_reply_bytes = limits.max_reply_bytes;
  char error_buffer[CURL_ERROR_SIZE] = {};

  const std::string content_type_header = "Content-Type: " + content_type;
  header_list headers(curl_slist_append(nullptr, content_type_header.c_str()));
  // No "Expect: 100-continue": a server that ignores it costs a one-second wait per upload,
  // and one that honours it a round trip, while it saves nothing for a service that
  // answers, refusals included, only after reading the body.
  if (!headers || !curl_slist_append(headers.get(), "Expect:")) throw std::bad_alloc();

  set(h, CURLOPT_ERRORBUFFER, error_buffer);
  set(h, CURLOPT_CURLU, address.url.get());
  set(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Once the user asked for TLS, the file never travels in the clear.
  set(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  set(h, CURLOPT_FOLLOWLOCATION, 1L);
  set(h, CURLOPT_MAXREDIRS, limits.max_redirects);
  set(h, CURLOPT_POST, 1L);
  set(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  set(h, CURLOPT_HTTPHEADER, headers.get());
  set(h, CURLOPT_UPLOAD_BUFFERSIZE, upload_buffer_size);
  set(h, CURLOPT_READFUNCTION, read_body);
  set(h, CURLOPT_READDATA, &state);
  set(h, CURLOPT_SEEKFUNCTION, seek_body);
  set(h, CURLOPT_SEEKDATA, &state);
  set(h, CURLOPT_WRITEFUNCTION, write_reply);
  set(h, CURLOPT_WRITEDATA, &state);
  set(h, CURLOPT_ACCEPT_ENCODING, "");
  set(h, CURLOPT_USERAGENT, "piclink/" PICLINK_VERSION);
  set(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  set(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  set(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall_timeout.count()));
  if (!limits.ca_bundle.empty()) set(h, CURLOPT_CAINFO, limits.ca_bundle.c_str());
  if (progress) {
    state.progress = &progress;
    set(h, CURLOPT_XFERINFOFUNCTION, report_progress);
    set(h, CURLOPT_XFERINFODATA, &state);
    set(h, CURLOPT_NOPROGRESS, 0L);
  }

  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    if (!state.callback_failure.empty()) return transfer_failure{state.callback_failure};
    if (code == CURLE_UNSUPPORTED_PROTOCOL && secure) {
      return transfer_failure{"refused a redirect that would leave https"};
    }
    return transfer_failure{error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code)};
  }
  http_reply reply;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
  reply.content_type = last_reply_header(h, "Content-Type");
  reply.body = std::move(state.response);
  return reply;
}

}  // namespace piclink

#include "http/exchange.hpp"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>

#include <cerrno>
#endif

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "base/messages.hpp"

namespace piclink {
namespace {

// Runs a callback's work so that no exception unwinds through libcurl's C frames: one that
// escapes is kept in state, to end the upload as a failure once libcurl has returned, and
// the callback gives libcurl abort, its value for stopping the transfer.
template <typename Result, typename Work>
Result guarded(exchange& state, Result abort, Work&& work) noexcept {
  try {
    return work();
  } catch (...) {
    state.escaped = std::current_exception();
    return abort;
  }
}

// Keeps bytes of the reply's body and returns how many, or, beyond the limit, says so in
// state and returns libcurl's error value.
size_t take_reply(exchange& state, const char* data, std::size_t bytes) {
  if (bytes > state.max_reply_bytes - state.response.size()) {
    state.callback_failure = "the reply is larger than " + exact_amount(state.max_reply_bytes) +
                             std::string(beyond_any_real_reply);
    return CURL_WRITEFUNC_ERROR;
  }
  state.response.append(data, bytes);
  return bytes;
}

// Whether the transfer reads on once the headers of a final reply with status are in (see
// once_headers_are_in); a reply whose length cannot be told is a failure, in state.
bool reads_on_after_headers(exchange& state, long status) {
  const length_fault fault = state.replies.final_length_fault();
  switch (once_headers_are_in(status, fault, state.sign_in.signs_in())) {
    case after_headers::read_on:
      return true;
    case after_headers::answered:
      state.stopped_for_reply = true;
      return false;
    case after_headers::unframed:
      state.callback_failure = std::string(length_failure(fault));
      return false;
  }
  return false;
}

}  // namespace

transfer_counts counted(const exchange& state) {
  transfer_counts counts;
  curl_off_t announced = -1;
  curl_off_t received = 0;
  curl_easy_getinfo(state.handle, CURLINFO_REDIRECT_COUNT, &counts.redirects);
  curl_easy_getinfo(state.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  curl_easy_getinfo(state.handle, CURLINFO_SIZE_DOWNLOAD_T, &received);
  counts.announced = announced;
  counts.received = received;
  return counts;
}

namespace callbacks {

size_t read_body(char* buffer, size_t size, size_t count, void* context) {
  auto& state = *static_cast<exchange*>(context);
  return guarded(state, size_t{CURL_READFUNC_ABORT}, [&]() -> size_t {
    const auto got = state.body.read(buffer, size * count);
    if (!got) {
      state.callback_failure = got.error().message;
      return CURL_READFUNC_ABORT;
    }
    return *got;
  });
}

int seek_body(void* context, curl_off_t offset, int origin) {
  auto& state = *static_cast<exchange*>(context);
  if (origin != SEEK_SET || offset != 0) return CURL_SEEKFUNC_CANTSEEK;
  return guarded(state, int{CURL_SEEKFUNC_FAIL},
                 [&] { return state.body.rewind() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL; });
}

size_t write_reply(char* data, size_t size, size_t count, void* context) {
  auto& state = *static_cast<exchange*>(context);
  return guarded(state, size_t{CURL_WRITEFUNC_ERROR},
                 [&] { return take_reply(state, data, size * count); });
}

// libcurl reports a socket the system would not open as a connection that failed, though
// nothing was tried: the reason is noted where it is one the user can act on.
curl_socket_t open_socket(void* context, curlsocktype, curl_sockaddr* address) {
  const curl_socket_t opened = ::socket(address->family, address->socktype, address->protocol);
  if (opened == CURL_SOCKET_BAD) {
    auto& state = *static_cast<exchange*>(context);
#ifdef _WIN32
    switch (WSAGetLastError()) {
      case WSAEMFILE:
        state.socket_refused = "too many open sockets";
        break;
      case WSAENOBUFS:
        state.socket_refused = "not enough memory for another connection";
        break;
      default:
        break;
    }
#else
    switch (errno) {
      case EMFILE:
        state.socket_refused = "too many open files";
        break;
      case ENFILE:
        state.socket_refused = "too many open files in the system";
        break;
      case ENOBUFS:
      case ENOMEM:
        state.socket_refused = "not enough memory for another connection";
        break;
      default:
        break;
    }
#endif
  }
  return opened;
}

int note_socket(void* context, curl_socket_t socket, curlsocktype) {
  auto& state = *static_cast<exchange*>(context);
  return guarded(state, int{CURL_SOCKOPT_ERROR}, [&] {
    state.unread.sockets.push_back(socket);
    return int{CURL_SOCKOPT_OK};
  });
}

// A final reply's body starts afresh: a redirect's body is not the answer. libcurl stops
// the transfer when the callback takes fewer bytes than it was handed.
size_t note_header(char* data, size_t size, size_t count, void* context) {
  auto& state = *static_cast<exchange*>(context);
  return guarded(state, size_t{CURL_WRITEFUNC_ERROR}, [&]() -> size_t {
    if (state.replies.header_line(std::string_view(data, size * count))) {
      long status = 0;
      curl_easy_getinfo(state.handle, CURLINFO_RESPONSE_CODE, &status);
      if (state.replies.headers_ended(status)) {
        state.response.clear();
        if (!reads_on_after_headers(state, status)) return 0;
      }
    }
    return size * count;
  });
}

// libcurl hands each request's headers here as they go out, each reply's header lines as
// they come (a tunnel's too, which reach no other callback), and a chunked body's raw bytes
// before it takes the framing off; its other notes are of no use here. libcurl takes no
// answer but 0 from it, so watch_transfer stops a transfer in which it failed.
int watch_traffic(CURL*, curl_infotype type, char* data, size_t size, void* context) {
  auto& state = *static_cast<exchange*>(context);
  return guarded(state, 0, [&] {
    if (type == CURLINFO_HEADER_OUT) {
      long redirects = 0;
      curl_easy_getinfo(state.handle, CURLINFO_REDIRECT_COUNT, &redirects);
      state.replies.headers_sent(std::string_view(data, size), redirects);
    }
    if (type == CURLINFO_HEADER_IN) state.proxy_offers.header_lines(std::string_view(data, size));
    if (type == CURLINFO_DATA_IN) state.replies.raw_body(std::string_view(data, size));
    return 0;
  });
}

// A reply in hand before the body is all sent ends the transfer (stops_sending).
int watch_transfer(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto& state = *static_cast<exchange*>(context);
  if (state.escaped) return 1;
  return guarded(state, 1, [&] {
    const std::uint64_t sent = static_cast<std::uint64_t>(uploaded);
    const std::uint64_t total = state.body.size();
    if (state.progress) state.progress(sent, total);
    // libcurl's counts are asked for only once a final reply has come.
    if (state.replies.final_replies() > 0 &&
        stops_sending(state.replies, counted(state), state.sign_in.signs_in(), sent, total)) {
      state.stopped_for_reply = true;
      return 1;
    }
    return 0;
  });
}

}  // namespace callbacks

}  // namespace piclink

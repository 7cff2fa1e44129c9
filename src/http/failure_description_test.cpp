#include "http/failure_description.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/messages.hpp"

namespace piclink {
namespace {

using namespace std::chrono_literals;

TEST(DescribeFailure, SaysWhatFailedInPlainWords) {
  const std::vector<proxy_setting> no_proxy;
  const std::vector<proxy_setting> https_proxy = {{"https_proxy", "https://u:secret@proxy:3128"}};
  const std::vector<proxy_setting> http_proxy = {{"http_proxy", "http://proxy:3128"}};
  const std::vector<proxy_setting> proxy_but_some = {{"https_proxy", "http://proxy:3128"},
                                                     {"no_proxy", "img.example"}};
  const std::vector<proxy_setting> spaced = {{"http_proxy", "http://plain:3128"},
                                             {"https_proxy", "http://h:3128 "},
                                             {"all_proxy", "ht tp://h"}};
  const name_server_replies answered{.answered = true};
  const name_server_replies silent{.silent = true};
  tls_watch quiet;
  tls_watch old_peer;
  old_peer.handshakes = 1;
  old_peer.peers[0].outdated = true;
  tls_watch refused_through_proxy;
  refused_through_proxy.handshakes = 2;
  refused_through_proxy.peers[1].refused = "self-signed certificate";
  tls_watch untrusted;
  untrusted.untrusted = "found no trusted certificate authorities on this system";
  const struct {
    const char* what;
    failed_transfer ended;
    const tls_watch& tls;
    const std::vector<proxy_setting>& proxies;
    std::string line;
  } cases[] = {
      {"the stall limit", failed_transfer{.code = CURLE_OPERATION_TIMEDOUT, .request_began = true},
       quiet, no_proxy, "no data moved for 7 s, so the upload was given up"},
      {"a connection that is not made in time",
       failed_transfer{.code = CURLE_OPERATION_TIMEDOUT,
                       .message = "Connection timed out after 30001 ms"},
       quiet, no_proxy, "Connection timed out after 30001 ms"},
      {"headers beyond libcurl's limit",
       failed_transfer{.code = CURLE_RECV_ERROR,
                       .message = "Too large response headers: 307210 > 307200"},
       quiet, no_proxy, "the reply's headers are larger than the 300 KiB that libcurl accepts"},
      {"a header line beyond libcurl's limit",
       failed_transfer{.code = CURLE_OUT_OF_MEMORY, .request_began = true, .reading_headers = true},
       quiet, no_proxy,
       "a header line of the reply is longer than the 100 KiB that libcurl accepts"},
      {"a status line beyond libcurl's limit",
       failed_transfer{
           .code = CURLE_OUT_OF_MEMORY, .request_began = true, .awaiting_status_line = true},
       quiet, no_proxy, "the reply's status line is longer than the 100 KiB that libcurl accepts"},
      {"a socket the system would not open",
       failed_transfer{.code = CURLE_COULDNT_CONNECT,
                       .message = "Failed to connect to 127.0.0.1 port 8080 after 0 ms: "
                                  "Couldn't connect to server",
                       .socket_refused = "too many open files"},
       quiet, no_proxy, "cannot open a connection: too many open files"},
      {"memory that ran out", failed_transfer{.code = CURLE_OUT_OF_MEMORY, .request_began = true},
       quiet, no_proxy, "Out of memory"},
      {"a service on old TLS", failed_transfer{.code = CURLE_SSL_CONNECT_ERROR, .secure = true},
       old_peer, no_proxy,
       "the service offers only TLS 1.1 or older, which piclink refuses as unsafe"},
      {"a proxy on old TLS", failed_transfer{.code = CURLE_SSL_CONNECT_ERROR, .secure = true},
       old_peer, https_proxy,
       "the proxy offers only TLS 1.1 or older, which piclink refuses as unsafe"},
      {"a service refused through a proxy",
       failed_transfer{.code = CURLE_SSL_CONNECT_ERROR,
                       .secure = true,
                       .message = "OpenSSL SSL_connect: SSL_ERROR_SYSCALL"},
       refused_through_proxy, https_proxy, "SSL certificate problem: self-signed certificate"},
      {"a proxy's certificate",
       failed_transfer{
           .code = CURLE_PEER_FAILED_VERIFICATION,
           .proxy_refused = true,
           .message = "SSL certificate problem: unable to get local issuer certificate"},
       quiet, https_proxy,
       "the proxy's certificate was refused: SSL certificate problem: unable to get local "
       "issuer certificate"},
      {"trust anchors that cannot be used", failed_transfer{.code = CURLE_SSL_CACERT_BADFILE},
       untrusted, no_proxy, "found no trusted certificate authorities on this system"},
      {"libcurl's words, trailing blanks trimmed",
       failed_transfer{.code = CURLE_COULDNT_CONNECT,
                       .message = "Failed to connect to 127.0.0.1 port 1: Connection refused \n"},
       quiet, no_proxy, "Failed to connect to 127.0.0.1 port 1: Connection refused"},
      {"a name the name servers know no address for",
       failed_transfer{.code = CURLE_COULDNT_RESOLVE_HOST,
                       .message = "Could not resolve host: nowhere.example",
                       .name_servers = answered},
       quiet, no_proxy, "cannot resolve nowhere.example: no such host"},
      {"a name the name servers know no address for, one of them silent",
       failed_transfer{.code = CURLE_COULDNT_RESOLVE_HOST,
                       .message = "Could not resolve host: nowhere.example",
                       .name_servers = {.answered = true, .silent = true}},
       quiet, no_proxy, "cannot resolve nowhere.example: no such host"},
      {"name servers that do not answer",
       failed_transfer{.code = CURLE_COULDNT_RESOLVE_HOST,
                       .message = "Could not resolve host: nowhere.example",
                       .name_servers = silent},
       quiet, no_proxy,
       "cannot resolve nowhere.example: no answer from the name servers in /etc/resolv.conf"},
      {"a name that failed out of piclink's sight",
       failed_transfer{.code = CURLE_COULDNT_RESOLVE_HOST,
                       .message = "Could not resolve host: nowhere.example"},
       quiet, no_proxy,
       "cannot resolve nowhere.example: no such host, or no answer from the name servers"},
      {"a proxy's name",
       failed_transfer{.code = CURLE_COULDNT_RESOLVE_PROXY,
                       .message = "Could not resolve proxy: proxy.corp",
                       .name_servers = answered},
       quiet, http_proxy, "cannot resolve the proxy proxy.corp: no such host"},
      {"a proxy setting that libcurl cannot parse, a space at its end",
       failed_transfer{.code = CURLE_COULDNT_RESOLVE_PROXY,
                       .secure = true,
                       .message = "Unsupported proxy syntax in 'http://h:3128 '"},
       quiet, spaced,
       "the proxy setting in https_proxy cannot be read: \"http://h:3128 \" ends in a space; it "
       "must be [scheme://][user:password@]host[:port]"},
      {"a proxy setting that libcurl cannot parse, named whichever variable holds it",
       failed_transfer{.code = CURLE_COULDNT_RESOLVE_PROXY,
                       .message = "Unsupported proxy syntax in 'ht tp://h'"},
       quiet, spaced,
       "the proxy setting in all_proxy cannot be read: \"ht tp://h\"; it must be "
       "[scheme://][user:password@]host[:port]"},
      {"a proxy that no variable names, in libcurl's words",
       failed_transfer{.code = CURLE_COULDNT_RESOLVE_PROXY,
                       .message = "Unsupported proxy syntax in 'http://sys:1 '"},
       quiet, spaced, "Unsupported proxy syntax in 'http://sys:1 '"},
      {"the connection's time out while resolving",
       failed_transfer{.code = CURLE_OPERATION_TIMEDOUT,
                       .secure = true,
                       .message = "Resolving timed out after 30002 milliseconds",
                       .host = "img.example",
                       .name_servers = silent},
       quiet, http_proxy,
       "cannot resolve img.example: no answer from the name servers after 30002 milliseconds"},
      {"the connection's time out while resolving a proxy",
       failed_transfer{.code = CURLE_OPERATION_TIMEDOUT,
                       .message = "Resolving timed out after 30002 milliseconds",
                       .host = "img.example"},
       quiet, http_proxy,
       "cannot resolve the proxy's host: no answer from the name servers after 30002 "
       "milliseconds"},
      {"the connection's time out while resolving a host that may be behind a proxy",
       failed_transfer{.code = CURLE_OPERATION_TIMEDOUT,
                       .secure = true,
                       .message = "Resolving timed out after 30002 milliseconds",
                       .host = "img.example"},
       quiet, proxy_but_some,
       "cannot resolve img.example or the proxy's host: no answer from the name servers after "
       "30002 milliseconds"},
      {"libcurl's name for the code when it wrote nothing",
       failed_transfer{.code = CURLE_SEND_ERROR}, quiet, no_proxy,
       "Failed sending data to the peer"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe_failure(c.ended, c.tls, 7s, c.proxies), c.line) << c.what;
  }
}

TEST(DescribeFailure, TellsWhatAnEscapedExceptionAmountsTo) {
  EXPECT_EQ(escaped_failure(std::make_exception_ptr(std::bad_alloc())), out_of_memory);
  EXPECT_EQ(escaped_failure(std::make_exception_ptr(std::runtime_error("odd"))),
            "the upload stopped on an unexpected failure: odd");
  EXPECT_EQ(escaped_failure(std::make_exception_ptr(7)),
            "the upload stopped on an unexpected failure");
}

}  // namespace
}  // namespace piclink

#pragma once
// The proxy settings of the system, where piclink reads them: Windows.

#include <memory>
#include <optional>
#include <vector>

#include "http/endpoint.hpp"
#include "proxy/proxy_variables.hpp"
#include "proxy/system_proxy_rules.hpp"

namespace piclink {

// The proxy that the system's settings choose for the uploads of a run. On Windows, the
// current user's settings, read at the first upload that needs them; a proxy script is
// fetched and run once for each address (an endpoint, a redirect's target), in one WinHTTP
// session made for the run. Elsewhere
// the system has no settings that piclink reads.
class system_proxy {
 public:
  system_proxy();
  ~system_proxy();
  system_proxy(const system_proxy&) = delete;
  system_proxy& operator=(const system_proxy&) = delete;

  // Where the system's settings send an upload to address (see choose_proxy), or nothing
  // where they have no say: a proxy variable is set among variables, or the system has no
  // settings to read. Each redirect's target is asked about in its turn, as the endpoint
  // is.
  std::optional<proxy_choice> choose(const endpoint& address,
                                     const std::vector<proxy_setting>& variables);

 private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace piclink

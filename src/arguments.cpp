#include "arguments.hpp"

#include <cstring>

namespace piclink {

argument_scan scan_arguments(const std::vector<std::string_view>& arguments) {
  argument_scan scan;
  std::size_t operands = 0;
  bool options_ended = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    if (options_ended || argument == "-" || !argument.starts_with("-")) {
      if (operands++ == 0) scan.key = index;
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "-h" || argument == "--help") {
      scan.help = true;
    } else if (operands == 0) {
      scan.key_looks_like_option = true;
    } else {
      scan.unrecognised.emplace_back(argument);
    }
  }
  return scan;
}

void hide_from_process_list(char* argument) {
#ifdef _WIN32
  static_cast<void>(argument);
#else
  std::memset(argument, 0, std::strlen(argument));
#endif
}

}  // namespace piclink

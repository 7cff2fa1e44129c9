#include "arguments.hpp"

namespace piclink {

argument_scan scan_arguments(const std::vector<std::string_view>& arguments) {
  argument_scan scan;
  std::size_t operands = 0;
  bool options_ended = false;
  for (const std::string_view argument : arguments) {
    if (options_ended || argument == "-" || !argument.starts_with("-")) {
      ++operands;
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

}  // namespace piclink

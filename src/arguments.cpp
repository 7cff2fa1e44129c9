/*
 * Sorts the arguments in one pass, holding back option-like ones met before the first operand
 * until the operands show whether one of them might be the key.
 */
#include "arguments.hpp"

#include <cstring>

#include "query.hpp"

namespace piclink {

argument_scan scan_arguments(const std::vector<std::string_view>& arguments) {
  argument_scan scan;
  std::vector<std::string_view> operands;
  std::vector<std::string> leading;  // what looks like an option before the first operand
  bool options_ended = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    if (options_ended || argument == "-" || !argument.starts_with("-")) {
      // Only the first operand sets this; its index counts options and "--" too, so it fits the
      // caller's list.
      if (operands.empty()) scan.key = index;
      operands.push_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "-h" || argument == "--help") {
      scan.help = true;
    } else if (operands.empty()) {
      leading.emplace_back(argument);
    } else {
      scan.unrecognised.emplace_back(argument);
    }
  }
  // Were one of them the key, the endpoint address would be the first operand.
  const bool key_among_operands =
      operands.size() >= 2 && !is_web_address(operands[0]) && is_web_address(operands[1]);
  if (key_among_operands) {
    scan.leading_unrecognised = std::move(leading);
  } else {
    scan.key_looks_like_option = !leading.empty();
  }
  return scan;
}

void hide_from_process_list(char* argument) {
#ifdef _WIN32
  static_cast<void>(argument);
#else
  // Views into this storage read zeros afterwards, so the key must be copied before the call.
  std::memset(argument, 0, std::strlen(argument));
#endif
}

}  // namespace piclink

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace piclink {

// What the arguments (the program's name left out) ask for before any operand is read.
struct argument_scan {
  // -h or --help stands among the options: it wins wherever it stands.
  bool help = false;
  // An argument that looks like an option stands where the key goes, and may be the key.
  bool key_looks_like_option = false;
  // Arguments that look like options but are none and stand before the operands, where
  // none of them can be the key: the operands begin with a word and then an endpoint
  // address ("--verbose K3y https://... a.png"), so the word is the key.
  std::vector<std::string> leading_unrecognised;
  // The other arguments that look like options but are none, in order.
  std::vector<std::string> unrecognised;
  // Where the key stands among the arguments, if anywhere.
  std::optional<std::size_t> key;
};

// Sorts the arguments. Only "-h" and "--help" themselves are options; any other argument
// that begins with a hyphen (but a lone "-") looks like an option and is none, so
// "-holiday.png" is never read as -h. After "--" every argument is an operand. One that
// looks like an option before the operands is named only where it cannot be the key.
argument_scan scan_arguments(const std::vector<std::string_view>& arguments);

// Blanks an argument's own storage, so that the process list no longer shows it (Linux,
// macOS). Windows lists a copy of the command line made when the process started, which
// this cannot reach: there it does nothing.
void hide_from_process_list(char* argument);

}  // namespace piclink

#pragma once
// The command line: three operands, key, url and file_paths, and the help option.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"

namespace piclink {

// The operands of one run, and where the key stands among the arguments.
struct operands {
  std::string key;
  std::string url;
  std::vector<std::string> file_paths;
  std::size_t key_index = 0;  // the key's place among the arguments parse_arguments read
};

// What the command line asks for: the help, or a run over its operands.
struct command_line {
  bool help = false;
  operands given;  // when not help
};

// Reads the arguments (the program's name left out), which the program was started as
// name. Only "-h" and "--help" are options, and either asks for the help wherever it
// stands; any other argument that begins with a hyphen (but a lone "-") looks like an
// option and is none, so "-holiday.png" is never read as -h. After "--" every argument is
// an operand. On Windows, "/?" before "--" is a usage error that points to -h. The
// operands are the key, the endpoint address and one or more paths. A
// usage error is its message, which never repeats an argument that may be the key: one
// that looks like an option before the operands is named only where a word and then an
// endpoint address follow it, so that the word is the key.
expected<command_line, std::string> parse_arguments(const std::vector<std::string_view>& arguments,
                                                    std::string_view name);

// The usage line for the program started as name, ended by a line break.
std::string usage_line(std::string_view name);

// The help for the program started as name: the description, the usage line, the
// operands with their help texts, the help option, and version last.
std::string help_text(std::string_view name, std::string_view version);

}  // namespace piclink

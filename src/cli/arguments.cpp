/*
 * Sorts the arguments in one pass into operands, option-like words before the first operand, and
 * option-like words after it, then decides the outcome from those lists. The checks run in a fixed
 * order: help, the "/?" pointer, a possible key among the leading words, unrecognised words,
 * missing operands. The order matters, since a message may quote leading words only once the key
 * is known to be elsewhere. The usage and help texts are built separately from the name the
 * program was started as.
 */
#include "cli/arguments.hpp"

#include <array>
#include <iterator>
#include <optional>
#include <utility>

#include "base/join.hpp"
#include "form/query.hpp"

namespace piclink {
namespace {

// Whether "/?", cmd's way of asking a program for its help, gets a pointer to -h: on
// Windows, where it is never a file worth uploading (a one-character name in the root of
// the current drive, as a pattern).
#ifdef _WIN32
constexpr bool points_slash_question_to_help = true;
#else
constexpr bool points_slash_question_to_help = false;
#endif

// The operands by name, in the order they stand.
constexpr std::array<std::string_view, 3> operand_names = {"key", "url", "file_paths"};

}  // namespace

expected<command_line, std::string> parse_arguments(const std::vector<std::string_view>& arguments,
                                                    std::string_view name) {
  std::vector<std::string> operands_given;
  // Set together with the first entry of operands_given, so it holds a value whenever there is an
  // operand.
  std::optional<std::size_t> key_index;
  std::vector<std::string> leading;  // what looks like an option before the first operand
  std::vector<std::string> unrecognised;
  bool help = false;
  bool slash_question = false;
  bool options_ended = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    if (points_slash_question_to_help && !options_ended && argument == "/?") {
      // Only noted here, so that a later -h still wins: "/? -h" gives the help.
      slash_question = true;
    } else if (options_ended || argument == "-" || !argument.starts_with("-")) {
      // Counts every argument, "--" and leading words included: in "-- -hK3y u a.png" the key's
      // index is 1.
      if (operands_given.empty()) key_index = index;
      operands_given.emplace_back(argument);
    } else if (argument == "--") {
      // A second "--" never gets here, because the branch for operands tests options_ended first
      // and takes it as a path.
      options_ended = true;
    } else if (argument == "-h" || argument == "--help") {
      help = true;
    } else if (operands_given.empty()) {
      leading.emplace_back(argument);
    } else {
      unrecognised.emplace_back(argument);
    }
  }
  if (help) return command_line{true, {}};
  if (slash_question) {
    return unexpected<std::string>("piclink takes no /? option; for its help, use " +
                                   std::string(name) + " -h");
  }
  // Were one of the leading arguments the key, the endpoint address would be the first
  // operand.
  const bool key_among_operands = operands_given.size() >= 2 &&
                                  !is_web_address(operands_given[0]) &&
                                  is_web_address(operands_given[1]);
  if (!leading.empty() && !key_among_operands) {
    return unexpected<std::string>(
        "the first operand looks like an option, and piclink has none but -h and --help; if "
        "the key begins with a hyphen, put -- before the operands: " +
        std::string(name) + " -- key url file_paths...");
  }
  if (!leading.empty() || !unrecognised.empty()) {
    std::vector<std::string> named = leading;
    // Leading words all stand before the first operand and the others after it, so this keeps the
    // command line's order.
    named.insert(named.end(), unrecognised.begin(), unrecognised.end());
    std::string message = "unrecognized arguments: " + join(named, " ");
    if (!leading.empty()) message += "; piclink has no options but -h and --help";
    if (!unrecognised.empty()) {
      message += "; a file whose name begins with a hyphen goes after --: " + std::string(name) +
                 " key url -- " + unrecognised.front();
    }
    return unexpected<std::string>(message);
  }
  if (operands_given.size() < operand_names.size()) {
    // The operands given fill the names from the front: one given leaves "url, file_paths".
    std::vector<std::string> missing(operand_names.begin() + operands_given.size(),
                                     operand_names.end());
    return unexpected<std::string>("the following arguments are required: " + join(missing, ", "));
  }
  command_line line;
  line.given.key = std::move(operands_given[0]);
  line.given.url = std::move(operands_given[1]);
  // At least three operands are left at this point, so file_paths is never empty.
  line.given.file_paths.assign(std::make_move_iterator(operands_given.begin() + 2),
                               std::make_move_iterator(operands_given.end()));
  line.given.key_index = *key_index;
  return line;
}

std::string usage_line(std::string_view name) {
  return "Usage: " + std::string(name) + " [OPTIONS] key url file_paths...\n";
}

std::string help_text(std::string_view name, std::string_view version) {
  return "Upload images and get their links.\n" + usage_line(name) +
         "\n"
         "Positionals:\n"
         "  key TEXT REQUIRED           API key for the request\n"
         "  url TEXT REQUIRED           URL to which the request is sent\n"
         "  file_paths TEXT ... REQUIRED\n"
         "                              Paths to the image files to upload\n"
         "\n"
         "Options:\n"
         "  -h,--help                   Print this help message and exit\n"
         "\n" +
         std::string(version) + "\n";
}

}  // namespace piclink

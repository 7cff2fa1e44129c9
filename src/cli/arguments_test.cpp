/*
 * Checks parse_arguments against a table of command lines, each paired with the reading it should
 * give. The helpers help, error and run build those readings, and one loop parses each line under
 * the program name "p" and compares. Error messages are compared whole, so a change of wording in
 * the parser has to be made in the constants here too.
 */
#include "cli/arguments.hpp"

#include <gtest/gtest.h>

namespace piclink {
namespace {

// What a command line should come to: the help, a usage error, or these operands.
struct reading {
  bool help = false;
  // Empty unless a usage error is expected; the loop chooses between its two sets of checks by
  // this.
  std::string error;
  std::string key, url;
  std::vector<std::string> file_paths;
  std::size_t key_index = 0;
};

reading help() {
  reading r;
  r.help = true;
  return r;
}
reading error(std::string message) {
  reading r;
  r.error = std::move(message);
  return r;
}
// The last parameter, at, is the key's index among all the arguments, not among the operands.
reading run(std::string key, std::string url, std::vector<std::string> files, std::size_t at) {
  reading r;
  r.key = std::move(key);
  r.url = std::move(url);
  r.file_paths = std::move(files);
  r.key_index = at;
  return r;
}

// Holds no argument from the command line, so the exact comparison also proves that a possible key
// such as -K3y is not repeated.
const std::string key_like_option =
    "the first operand looks like an option, and piclink has none but -h and --help; if the key "
    "begins with a hyphen, put -- before the operands: p -- key url file_paths...";
const std::string no_options = "; piclink has no options but -h and --help";
// Ends after "-- " so that each case can append the first unrecognised argument, which the parser
// gives as its example.
const std::string after_double_hyphen =
    "; a file whose name begins with a hyphen goes after --: p key url -- ";
#ifdef _WIN32
// Lets the "/?" cases expect a different result on each platform, in step with the parser's own
// _WIN32 switch.
constexpr bool windows = true;
#else
constexpr bool windows = false;
#endif
const std::string slash_question = "piclink takes no /? option; for its help, use p -h";

TEST(ParseArguments, TakesOnlyTheHelpOptionsForOptions) {
  const struct {
    std::vector<std::string_view> arguments;
    reading expected;
  } cases[] = {
      {{"k", "u", "a.png"}, run("k", "u", {"a.png"}, 0)},
      {{"k", "u", "a.png", "-h"}, help()},
      {{"--help", "k"}, help()},
      {{"-x", "-h"}, help()},
      {{"k", "u", "a.png", "-holiday.png"},
       error("unrecognized arguments: -holiday.png" + after_double_hyphen + "-holiday.png")},
      {{"-hK3y", "u", "a.png"}, error(key_like_option)},
      {{"k", "u", "--verbose", "a.png", "-5"},
       error("unrecognized arguments: --verbose -5" + after_double_hyphen + "--verbose")},
      {{"-", "u", "a.png"}, run("-", "u", {"a.png"}, 0)},
      {{"--", "-hK3y", "u", "-h", "--"}, run("-hK3y", "u", {"-h", "--"}, 1)},
      {{"k", "--", "u", "-x.png"}, run("k", "u", {"-x.png"}, 0)},
      // Brackets and commas are part of a name.
      {{"k", "u", "[a,b]", "[]"}, run("k", "u", {"[a,b]", "[]"}, 0)},
      // Before the operands, named only where the key is plainly among them: a word, then
      // an endpoint address.
      {{"--verbose", "k", "https://h/up", "a.png"},
       error("unrecognized arguments: --verbose" + no_options)},
      {{"-v", "-q", "k", "HTTP://h/up", "a.png", "-x"},
       error("unrecognized arguments: -v -q -x" + no_options + after_double_hyphen + "-x")},
      {{"--verbose", "--", "k", "http://h/up", "a.png"},
       error("unrecognized arguments: --verbose" + no_options)},
      {{"-K3y", "https://h/up", "a.png"}, error(key_like_option)},
      {{"-K3y", "htps://h/up", "a.png"}, error(key_like_option)},
      {{"-K3y", "https://h/up"}, error(key_like_option)},
      {{"-K3y", "k"}, error(key_like_option)},
      {{"-K3y"}, error(key_like_option)},
      // cmd's help switch points to -h on Windows, and is a path elsewhere.
      {{"/?"},
       windows ? error(slash_question)
               : error("the following arguments are required: url, file_paths")},
      {{"k", "u", "a.png", "/?"},
       windows ? error(slash_question) : run("k", "u", {"a.png", "/?"}, 0)},
      {{"/?", "-h"}, help()},
      {{"k", "u", "--", "/?"}, run("k", "u", {"/?"}, 0)},
      // Missing operands, named in order.
      {{}, error("the following arguments are required: key, url, file_paths")},
      {{"k"}, error("the following arguments are required: url, file_paths")},
      {{"k", "u", "--"}, error("the following arguments are required: file_paths")},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto argument : c.arguments) line += std::string(argument) + " ";
    // Adds the command line to any failure reported in this pass, since all the cases share the
    // same assertions.
    SCOPED_TRACE(line);
    const auto got = parse_arguments(c.arguments, "p");
    if (!c.expected.error.empty()) {
      // A failed ASSERT leaves the whole test, so the cases after it do not run; it also keeps
      // error() from being read on a result that holds a value.
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), c.expected.error);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(got->help, c.expected.help);
    // A help result carries no operands, so there is nothing more to compare.
    if (c.expected.help) continue;
    EXPECT_EQ(got->given.key, c.expected.key);
    EXPECT_EQ(got->given.url, c.expected.url);
    EXPECT_EQ(got->given.file_paths, c.expected.file_paths);
    // Catches an index counted among operands only: "-- -hK3y u -h --" expects 1, while "k -- u
    // -x.png" expects 0, as its "--" comes after the key.
    EXPECT_EQ(got->given.key_index, c.expected.key_index);
  }
}

}  // namespace
}  // namespace piclink

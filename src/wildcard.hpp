#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "failure.hpp"

namespace piclink {

// The files that one file_paths operand stands for, in upload order; or why it stands for
// no file at all. On Windows, whose shells pass patterns on unexpanded, an operand whose final
// component holds '*' or '?' (which no Windows file name can) stands for the matching files in its
// directory, sorted by name; hidden and system files and directories never match. When nothing
// matches, the failure says so. Any other operand, and every operand on other systems, whose shells
// expand patterns themselves, stands for itself.
outcome<std::vector<std::string>> expand_operand(const std::string& operand);

// An operand as its directory, kept as written with its final separator (or a drive
// such as "C:"), and its final component, which may be a pattern.
struct operand_parts {
  std::string directory;
  std::string name;
};
operand_parts split_operand(std::string_view operand);

// Whether a final component is a pattern: it holds '*' or '?'.
bool is_pattern(std::string_view name);

// Whether name matches pattern as Windows shells match file names: '*' stands for any
// run of characters and '?' for exactly one, ASCII letters match in either case, and a
// pattern that ends in ".*" also matches what it matches without them ("*.*" matches
// every name, "photo.*" matches "photo").
bool wildcard_matches(std::string_view pattern, std::string_view name);

// The order in which the matches of a pattern are uploaded: by name, ignoring the case
// of ASCII letters, with byte order deciding between names that differ only in case.
bool name_order(std::string_view a, std::string_view b);

}  // namespace piclink

#pragma once

#include <string>
#include <string_view>

namespace piclink {

// An operand as its directory, kept as written with its final separator (or a drive
// such as "C:"), and its final component, which may be a pattern.
struct operand_parts {
  std::string directory;
  std::string name;
};
// Splits operand into its directory and its final component, by Windows' rule.
operand_parts split_operand(std::string_view operand);

// Whether a final component is a pattern: it holds '*' or '?'.
bool is_pattern(std::string_view name);

// Whether name matches pattern as Windows shells match file names: '*' stands for any
// run of characters and '?' for exactly one, letters match in either case as the system
// folds file names (file_name_upcase in text/path.hpp: on Windows, by its table), and a
// pattern that ends in ".*" also matches what it matches without them ("*.*" matches
// every name, "photo.*" matches "photo").
bool wildcard_matches(std::string_view pattern, std::string_view name);

// The order in which the matches of a pattern are uploaded: by name, ignoring case as the
// system folds file names (ASCII letters sorting as small ones, after "_"), with byte order
// deciding between names that differ only in case.
bool name_order(std::string_view a, std::string_view b);

}  // namespace piclink

#include "text/wildcard.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "text/path.hpp"
#include "text/unicode.hpp"

namespace piclink {
namespace {

// Matches by code points, so that '?' stands for a whole character, never part of one.
// A '*' that fails is retried one character further on: linear in most cases, and at
// worst the product of the two lengths, both of which are file names.
bool matches(const std::u32string& pattern, const std::u32string& name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::u32string::npos;  // the last '*' seen
  std::size_t resume = 0;                   // where that '*' is to take up the name again
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == U'?' || file_name_upcase(pattern[p]) == file_name_upcase(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::u32string::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

}  // namespace

operand_parts split_operand(std::string_view operand) {
  // "C:*.png": the pattern is relative to drive C's current directory.
  const std::size_t name_start = final_component_start(operand, path_rule::windows_drive);
  return {std::string(operand.substr(0, name_start)), std::string(operand.substr(name_start))};
}

bool is_pattern(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

bool wildcard_matches(std::string_view pattern, std::string_view name) {
  const std::u32string name_points = to_code_points(name);
  if (matches(to_code_points(pattern), name_points)) return true;
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
         matches(to_code_points(pattern.substr(0, pattern.size() - 2)), name_points);
}

bool name_order(std::string_view a, std::string_view b) {
  // Folded to capitals as file names are, then ASCII letters back to small ones, so that
  // names equal to the file system are equal here and "_" sorts before letters.
  const auto folded_less = [](char32_t x, char32_t y) {
    return ascii_lower(file_name_upcase(x)) < ascii_lower(file_name_upcase(y));
  };
  const std::u32string x = to_code_points(a);
  const std::u32string y = to_code_points(b);
  if (std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), folded_less)) {
    return true;
  }
  if (std::lexicographical_compare(y.begin(), y.end(), x.begin(), x.end(), folded_less)) {
    return false;
  }
  return a < b;
}

}  // namespace piclink

#include "text/path.hpp"

#include "base/ascii.hpp"

#ifdef _WIN32
#include <cstdint>
#include <string>
#include <vector>

#include "base/windows.hpp"
#endif

namespace piclink {
#ifdef _WIN32
namespace {

// Whether a UTF-16 unit is half of a surrogate pair, which the table leaves as it is.
constexpr bool surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// Windows' uppercase table for file names, one entry for each UTF-16 unit: what
// LCMapStringEx gives for the invariant locale without LCMAP_LINGUISTIC_CASING, which is
// the file system's casing, one unit for one unit.
std::vector<wchar_t> upcase_table() {
  std::vector<wchar_t> table(0x10000);
  std::wstring units;
  for (unsigned unit = 0; unit < table.size(); ++unit) {
    table[unit] = static_cast<wchar_t>(unit);
    if (unit != 0 && !surrogate(unit)) units += static_cast<wchar_t>(unit);
  }
  std::wstring upper(units.size(), L'\0');
  const int length = static_cast<int>(units.size());
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, units.data(), length, upper.data(),
                    length, nullptr, nullptr, 0) != length) {
    // Not one unit for one unit after all: each on its own, then.
    for (std::size_t at = 0; at < units.size(); ++at) {
      if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, &units[at], 1, &upper[at], 1,
                        nullptr, nullptr, 0) != 1) {
        upper[at] = units[at];
      }
    }
  }
  for (std::size_t at = 0; at < units.size(); ++at) {
    table[static_cast<std::uint16_t>(units[at])] = upper[at];
  }
  return table;
}

}  // namespace
#endif

std::size_t final_component_start(std::string_view path, path_rule rule) {
  if (rule == path_rule::native) rule = system_path_rule();
  const bool backslash = rule != path_rule::native;
  const auto separator = backslash ? path.find_last_of("/\\") : path.find_last_of('/');
  if (separator != std::string_view::npos) return separator + 1;
  const bool drive = path.size() >= 2 && path[1] == ':' && is_ascii_letter(path[0]);
  if (rule == path_rule::windows_drive && drive) return 2;
  return 0;
}

std::string final_component(std::string_view path, path_rule rule) {
  return std::string(path.substr(final_component_start(path, rule)));
}

path_rule system_path_rule() {
#ifdef _WIN32
  return path_rule::windows_drive;  // '/', '\\' and a drive's colon separate
#else
  return path_rule::native;  // '/' alone separates
#endif
}

std::string opened_name(std::string_view path) {
#ifdef _WIN32
  return final_component(to_utf8(system_path(path)));
#else
  return final_component(path);
#endif
}

char32_t file_name_upcase(char32_t c) {
#ifdef _WIN32
  if (c > 0xFFFF || surrogate(c)) return c;
  static const std::vector<wchar_t> table = upcase_table();
  return static_cast<char32_t>(static_cast<std::uint16_t>(table[c]));
#else
  return c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c;
#endif
}

}  // namespace piclink

#include "text/path.hpp"

#include "base/ascii.hpp"

namespace piclink {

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

}  // namespace piclink

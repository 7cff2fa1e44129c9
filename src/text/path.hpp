#pragma once
// Splitting a path into its directory and its final component, by one rule with two
// variants for names that come from Windows. On Windows the system's rule is the
// windows_drive variant itself, so a file's name sent with its upload and a pattern's
// directory are split alike.

#include <cstddef>
#include <string>
#include <string_view>

namespace piclink {

// Which bytes end a path's directory part.
enum class path_rule {
  // This system's: '/' alone; on Windows, windows_drive.
  native,
  // '/' and '\' on every system: for a name as a Windows shell or a user may have typed
  // it, such as the program's own name.
  any_slash,
  // any_slash, and a drive letter with its colon and no separator after it ("C:*.png",
  // "Z:a.png"), on every system: a path as Windows reads it.
  windows_drive,
};

// The rule that native stands for: native itself, or windows_drive on Windows.
path_rule system_path_rule();

// Where the final component of path starts: just after the last separator under rule,
// or 0 when there is none.
std::size_t final_component_start(std::string_view path, path_rule rule = path_rule::native);

// The final component of path under rule: what follows its last separator, or the whole
// path when it has none. An empty string when path ends in a separator.
std::string final_component(std::string_view path, path_rule rule = path_rule::native);

// The name of the file that path opens, as its upload names it: its final component by this
// system's rule; on Windows, that of the path Windows opens (see system_path in
// base/windows.hpp), so "a.png." and "a.png " name the "a.png" they open, while a path
// that begins with \\?\ keeps its name as written.
std::string opened_name(std::string_view path);

// c as this system folds the case of file names, for patterns to match and sort by: on
// Windows, by the system's uppercase table for file names, which maps each UTF-16 unit
// alone (so characters beyond U+FFFF stay as they are); elsewhere, where the shell expands
// patterns, ASCII letters alone are made capitals.
char32_t file_name_upcase(char32_t c);

}  // namespace piclink

// Expanding patterns on Windows, where the program, not the shell, expands them.

#include "cli/patterns.hpp"

#include <algorithm>
#include <type_traits>

#include "base/c_handle.hpp"
#include "base/messages.hpp"
#include "base/windows.hpp"
#include "text/wildcard.hpp"

namespace piclink {
namespace {

// Owns a search that FindFirstFileExW began.
using find_handle = c_handle<std::remove_pointer_t<HANDLE>, &FindClose>;

// Files that a pattern may match: no directories, and nothing that Explorer and the shells
// hide by default.
bool may_match(const WIN32_FIND_DATAW& found) {
  return (found.dwFileAttributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
}

}  // namespace

outcome<std::vector<std::string>> expand_operand(const std::string& operand) {
  const operand_parts parts = split_operand(operand);
  if (!is_pattern(parts.name)) return std::vector<std::string>{operand};

  // Every entry is listed and matched here, by its long name only: the system's own
  // matching would also try the short 8.3 names, so "*.htm" would match "page.html".
  const std::wstring listing = system_path(parts.directory + "*");
  WIN32_FIND_DATAW found;
  const HANDLE first = FindFirstFileExW(listing.c_str(), FindExInfoBasic, &found,
                                        FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  std::vector<std::string> names;
  if (first == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      return failed(cannot_open(operand, system_message(error)));
    }
  } else {
    const find_handle listing(first);
    do {
      if (!may_match(found)) continue;
      std::string name = to_utf8(found.cFileName);
      if (wildcard_matches(parts.name, name)) names.push_back(std::move(name));
    } while (FindNextFileW(first, &found));
  }
  if (names.empty()) return failed("no file matches " + operand);

  std::sort(names.begin(), names.end(), name_order);
  std::vector<std::string> paths;
  paths.reserve(names.size());
  // The directory as Windows opened it for the listing, ending in its separator.
  const std::wstring directory = listing.substr(0, listing.size() - 1);
  for (const std::string& name : names) {
    // A match goes as written, unless Windows would open another file by that path: it
    // trims a name's trailing dots and spaces, and takes names such as "NUL.png" for
    // devices. Such a match keeps the \\?\ form, which Windows takes as it stands.
    std::string path = parts.directory + name;
    const std::wstring exact = directory + to_wide(name);
    if (system_path(path) != exact) path = to_utf8(exact);
    paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace piclink

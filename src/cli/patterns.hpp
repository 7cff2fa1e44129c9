#pragma once
// The files a file_paths operand stands for.

#include <string>
#include <vector>

#include "base/failure.hpp"

namespace piclink {

// The files that one file_paths operand stands for, in upload order; or why it stands for
// no file at all. On Windows, whose shells pass patterns on unexpanded, an operand whose final
// component holds '*' or '?' (which no Windows file name can) stands for the matching files in its
// directory, sorted by name; hidden and system files and directories never match. When nothing
// matches, the failure says so. Any other operand, and every operand on other systems, whose shells
// expand patterns themselves, stands for itself.
outcome<std::vector<std::string>> expand_operand(const std::string& operand);

}  // namespace piclink

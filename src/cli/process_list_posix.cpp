/*
 * Zeroes an argument in place, up to its terminating NUL.
 */
#include "cli/process_list.hpp"

#include <cstring>

namespace piclink {

void hide_from_process_list(char* argument) { std::memset(argument, 0, std::strlen(argument)); }

}  // namespace piclink

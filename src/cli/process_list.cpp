#include "cli/process_list.hpp"

#include <cstring>

namespace piclink {

void hide_from_process_list([[maybe_unused]] char* argument) {
  // Windows lists the command line as it was when the process started: nothing to blank.
#ifndef _WIN32
  std::memset(argument, 0, std::strlen(argument));
#endif
}

}  // namespace piclink

#include "cli/process_list.hpp"

namespace piclink {

// The process list shows the command line as it was when the process started.
void hide_from_process_list(char*) {}

}  // namespace piclink

#pragma once
// Keeping the key out of the process list.

namespace piclink {

// Blanks an argument's own storage, so that the process list no longer shows it (Linux,
// macOS). Windows lists a copy of the command line made when the process started, which
// this cannot reach: there it does nothing.
void hide_from_process_list(char* argument);

}  // namespace piclink

#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace piclink {

// One line of a terminal, redrawn in place.
class status_line {
 public:
  virtual ~status_line() = default;
  // The columns a line may fill without the terminal wrapping it.
  virtual std::size_t width() const = 0;
  // Replaces what the line shows with text, which is at most width() columns of one line.
  virtual void draw(std::string_view text) = 0;
  // Blanks the line, if anything is drawn, and leaves the cursor at its start.
  virtual void erase() = 0;
};

// A status line on standard error when standard error is a terminal; null otherwise, so
// pipes, files and scripts never see one. On POSIX systems, making one also sets SIGINT,
// SIGTERM, SIGHUP and SIGQUIT (each unless it is ignored) to blank the line before the
// signal ends the run as by default. The terminal's width is read anew at each drawing.
std::unique_ptr<status_line> stderr_status_line();

// Blanks the status line on standard error, if one is drawn, through async-signal-safe
// calls only: for the handlers that end the run on Ctrl-C and the like, in whatever state
// the run is.
void erase_status_line_at_interrupt();

}  // namespace piclink

#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace piclink {

// The terminal row the progress meter draws on, redrawn in place.
class meter_row {
 public:
  virtual ~meter_row() = default;
  // The columns the row may fill without the terminal wrapping it.
  virtual std::size_t width() const = 0;
  // Replaces what the row shows with text, which is at most width() columns of one line.
  virtual void draw(std::string_view text) = 0;
  // Blanks the row, if anything is drawn, and leaves the cursor at its start.
  virtual void erase() = 0;
};

// The meter's row on standard error when standard error is a terminal; null otherwise,
// so pipes, files and scripts never see it. On POSIX systems, making it also sets SIGINT,
// SIGTERM, SIGHUP and SIGQUIT (each unless it is ignored) to blank the row before the
// signal ends the run as by default. The terminal's width is read anew at each drawing.
std::unique_ptr<meter_row> stderr_meter_row();

// Blanks the meter's row on standard error, if anything is drawn, through
// async-signal-safe calls only: for the handlers that end the run on Ctrl-C and the like,
// in whatever state the run is.
void erase_meter_row_at_signal();

}  // namespace piclink

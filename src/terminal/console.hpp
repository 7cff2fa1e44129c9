#pragma once
// The console under the meter's row, one file for each kind of system: standard error as a
// terminal, and the signals that would end the run while the row is drawn.

#include <cstddef>

namespace piclink {

// Writes bytes to standard error through async-signal-safe calls only.
void write_raw(const char* data, std::size_t size);

// Whether standard error is an interactive terminal (a console on Windows, where the NUL
// device also passes _isatty).
bool stderr_is_terminal();

// The width of the terminal on standard error in columns; 0 when it cannot be told.
std::size_t stderr_columns();

// The width of the terminal on standard error as far as escape sequences may be used to
// clear the meter's row: 0 on Windows, whose console is not set to take them, so blanks
// alone clear the row there. Async-signal-safe: one ioctl.
std::size_t columns_for_clearing();

// Sets the run up for a meter's row on standard error, which the calling thread draws:
// on POSIX systems, sets SIGINT, SIGTERM, SIGHUP and SIGQUIT (each unless it is ignored)
// to blank the row before the signal ends the run as by default. Returns whether the
// terminal rewraps a row when narrowed (see rewraps_when_narrowed).
bool prepare_meter_row();

// Holds the ending signals back in the drawing thread while it lives, so that their handler
// never runs in the middle of a redraw, when what is on screen is known only in part; one
// that comes meanwhile, or that another thread hands on, is handled as the holder goes.
// Does nothing on Windows.
class held_signals {
 public:
  held_signals();
  ~held_signals();
  held_signals(const held_signals&) = delete;
  held_signals& operator=(const held_signals&) = delete;
};

}  // namespace piclink

#pragma once
// The progress meter's text, and how its row is cleared and redrawn.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace piclink {

// Where one upload stands, as the progress meter shows it.
struct progress_view {
  std::size_t index = 0;  // the file's place in the run, from 1
  std::size_t count = 0;  // the files in the run
  std::string_view file_name;
  std::uint64_t sent = 0;  // bytes of the request handed to the network
  std::uint64_t total = 0;
  double seconds = 0;  // since the upload began
};

// The meter's line for view, at most width terminal columns (a wide character takes two),
// with the file name escaped as escape_controls does:
// "[2/5] name.png  3.1 MiB of 10.0 MiB  31%  1.2 MiB/s  0:06 left", or once everything is
// sent "[2/5] name.png  10.0 MiB of 10.0 MiB  100%  waiting for the service". When the
// line is too narrow the name is shortened from the front, then the least useful fields
// give way.
std::string format_progress(const progress_view& view, std::size_t width);

// The columns the meter's row may fill on a terminal columns wide: all but the last three.
// The last, some terminals wrap as soon as it is written; the two before it take the "^C"
// or "^\" that the terminal echoes after the meter when the key is pressed, which would
// otherwise wrap the row out of the signal handler's reach. 77 when the width is unknown (0).
std::size_t meter_row_width(std::size_t columns);

// How the text now on the meter's row is cleared. A text that still fits its row is
// overwritten with blanks, which every terminal and console understands. One wider than a
// narrowed terminal has either been cut to the row (most terminals) or rewrapped onto
// several rows with the cursor on the last (terminals that rewrap): ESC [ K clears the
// cursor's row, and where the terminal rewraps, ESC [ A ESC [ K each row above it that
// the text took.
struct row_clearing {
  std::size_t blanks = 0;
  bool to_row_end = false;
  std::size_t rows_up = 0;
};

// How a text of drawn columns, written from the start of a row with the cursor left after
// it, is cleared on a terminal now columns wide (0 when unknown, or when escape sequences
// may not be used: blanks only), which rewraps when narrowed or not.
row_clearing clearing_for(std::size_t drawn, std::size_t columns, bool rewraps);

// The bytes that clear the meter's row as clearing says, then put text (empty to leave the
// row blank) in its place, with the cursor after text.
std::string meter_row_bytes(const row_clearing& clearing, std::string_view text);

// Whether the terminal is one known to rewrap a row of text onto several when narrowed,
// rather than cut it, from the variables that terminals set; lookup gives a variable's
// value, or null when it is not set. Unknown terminals, and known ones where a terminal
// that cuts rows may have been started from them (xterm, GNU screen), are taken not to
// rewrap, so that clearing never reaches the rows above.
bool rewraps_when_narrowed(const std::function<const char*(const char*)>& lookup);

}  // namespace piclink

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "terminal.hpp"
#include "transport.hpp"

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

// The columns a status line may fill on a terminal columns wide: all but the last, which
// some terminals wrap as soon as it is written; 79 when the width is unknown (0).
std::size_t status_line_width(std::size_t columns);

// The rows above the cursor that a text of drawn columns, written from the start of a row
// with the cursor left after it, takes on a terminal now columns wide: 0 while it fits one
// row, more once a narrowed terminal has wrapped it; 0 when the width is unknown (0).
std::size_t wrapped_rows_above(std::size_t drawn, std::size_t columns);

// The bytes that put text (empty to blank the line) in place of a status line's text of
// drawn columns on a terminal now columns wide, with the cursor after text. Blanks
// overwrite an old text that still fits its row; one that a narrowed terminal has wrapped is
// cleared row by row with ANSI erase-line and cursor-up sequences first.
std::string status_line_bytes(std::size_t drawn, std::string_view text, std::size_t columns);

// Shows how the upload under way is coming along, on a status line: only once it has
// run for half a second, and redrawn at most ten times a second. Without a status line
// it does nothing and costs nothing.
class progress_meter {
 public:
  using clock = std::chrono::steady_clock;

  // Draws on line, which may be null; line must outlive the meter.
  explicit progress_meter(status_line* line) : line_(line) {}

  // Starts on the upload of the index-th of count files.
  void begin(std::size_t index, std::size_t count, std::string file_name,
             clock::time_point now = clock::now());
  // Takes the bytes sent so far of total, and draws the line when it is due.
  void update(std::uint64_t sent, std::uint64_t total, clock::time_point now = clock::now());
  // Takes the line away, if it is shown; called before the upload's result is written.
  void end();
  // A callback that feeds update(), or an empty one when there is no status line.
  progress_callback callback();

 private:
  status_line* line_;
  std::size_t index_ = 0;
  std::size_t count_ = 0;
  std::string file_name_;
  clock::time_point started_;
  clock::time_point drawn_at_;
  std::string drawn_;  // the text on the line, to skip redrawing the same
  bool shown_ = false;
  bool waiting_shown_ = false;
};

}  // namespace piclink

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
// pipes, files and scripts never see one.
std::unique_ptr<status_line> stderr_status_line();

// The columns that UTF-8 text takes on a terminal, taking every code point as one column.
std::size_t text_columns(std::string_view text);

}  // namespace piclink

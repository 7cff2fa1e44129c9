#include "terminal/terminal.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "terminal/console.hpp"
#include "terminal/meter_text.hpp"
#include "terminal/text_output.hpp"
#include "text/unicode.hpp"

namespace piclink {
namespace {

// What a signal needs to clear the meter's row on standard error, packed as pack() does:
// the columns of the text that may be on it, and whether the rows above may be cleared
// where a narrowed terminal has rewrapped it. Read from a signal handler or another thread,
// which reads the terminal's width at that moment.
std::atomic<std::uint32_t> row_at_signal{0};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "read in a signal handler");

// Packs drawn columns (capped at 0xFFFF) into the low 16 bits and may_go_up into the top.
std::uint32_t pack(std::size_t drawn, bool may_go_up) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(drawn, 0xFFFF)) |
         (may_go_up ? 1U << 31 : 0U);
}

// Draws with a carriage return and blanks, which every terminal and console understands;
// a row wider than a narrowed terminal is cleared with escape sequences.
class stderr_row final : public meter_row {
 public:
  explicit stderr_row(bool rewraps) : rewraps_(rewraps) {}

  // Reads the terminal's width anew each time.
  std::size_t width() const override { return meter_row_width(stderr_columns()); }

  void draw(std::string_view text) override {
    const held_signals hold;
    const row_clearing clearing = clearing_for(drawn_, columns_for_clearing(), rewraps_);
    const std::size_t shown = text_columns(text);
    // Until the write is done, the old text or the new, or part of each, may be on screen;
    // a handler on another thread (Windows' console) clears no row above meanwhile.
    row_at_signal = pack(std::max(drawn_, shown), false);
    write(meter_row_bytes(clearing, text));
    drawn_ = shown;
    row_at_signal = pack(drawn_, rewraps_);
  }

  void erase() override {
    if (drawn_ == 0) return;
    const held_signals hold;
    row_at_signal = pack(drawn_, false);
    write(meter_row_bytes(clearing_for(drawn_, columns_for_clearing(), rewraps_), {}));
    drawn_ = 0;
    row_at_signal = 0;
  }

 private:
  static void write(const std::string& out) { write_text(stderr, out); }

  bool rewraps_;           // whether the terminal rewraps a row when narrowed
  std::size_t drawn_ = 0;  // columns of the text on the row now
};

}  // namespace

std::unique_ptr<meter_row> stderr_meter_row() {
  if (!stderr_is_terminal()) return nullptr;
  return std::make_unique<stderr_row>(prepare_meter_row());
}

void erase_meter_row_at_signal() {
  static constexpr char blanks[] =
      "                                                                ";
  static constexpr char clear_row[] = "\x1b[K";
  static constexpr char clear_row_above[] = "\x1b[A\x1b[K";
  const std::uint32_t packed = row_at_signal.load();
  const std::size_t drawn = packed & 0xFFFF;
  if (drawn == 0) return;
  const row_clearing clearing = clearing_for(drawn, columns_for_clearing(), (packed >> 31) != 0);
  write_raw("\r", 1);
  if (clearing.to_row_end) write_raw(clear_row, sizeof clear_row - 1);
  for (std::size_t row = 0; row < clearing.rows_up; ++row) {
    write_raw(clear_row_above, sizeof clear_row_above - 1);
  }
  for (std::size_t left = clearing.blanks; left > 0;) {
    const std::size_t piece = std::min(left, sizeof blanks - 1);
    write_raw(blanks, piece);
    left -= piece;
  }
  if (clearing.blanks > 0) write_raw("\r", 1);
}

}  // namespace piclink

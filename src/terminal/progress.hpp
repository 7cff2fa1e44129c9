#pragma once
// The progress meter of the upload under way.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "terminal/terminal.hpp"

namespace piclink {

// Shows how the upload under way is coming along, on the meter's row: only once it has
// run for half a second, and redrawn at most ten times a second. Without a row it does
// nothing and costs nothing.
class progress_meter {
 public:
  using clock = std::chrono::steady_clock;

  // Draws on row, which may be null; row must outlive the meter.
  explicit progress_meter(meter_row* row) : row_(row) {}

  // Starts on the upload of the index-th of count files.
  void begin(std::size_t index, std::size_t count, std::string file_name,
             clock::time_point now = clock::now());
  // Takes the bytes sent so far of total, and draws the row when it is due.
  void update(std::uint64_t sent, std::uint64_t total, clock::time_point now = clock::now());
  // Takes the row away, if it is shown; called before the upload's result is written.
  void end();
  // A callback that feeds update() the bytes sent of the total, or an empty one when there
  // is no row.
  std::function<void(std::uint64_t, std::uint64_t)> callback();

 private:
  meter_row* row_;
  std::size_t index_ = 0;
  std::size_t count_ = 0;
  std::string file_name_;
  clock::time_point started_;
  clock::time_point drawn_at_;
  std::string drawn_;  // the text on the row, to skip redrawing the same
  bool shown_ = false;
  bool waiting_shown_ = false;
};

}  // namespace piclink

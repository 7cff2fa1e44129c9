/*
 * Draws a one-line upload meter that adapts to the width it is given. A caller names the upload
 * with begin(), feeds byte counts to update(), directly or through callback(), and clears the line
 * with end(). update() decides whether a redraw is due and hands the state to format_progress(),
 * which builds the text without touching the line. shown_ ties the calls together: it tells
 * whether this upload has anything drawn to replace or erase.
 */
#include "progress.hpp"

#include <array>
#include <cstdio>
#include <vector>

#include "escape.hpp"

namespace piclink {
namespace {

using namespace std::chrono_literals;

constexpr auto quiet_time = 500ms;        // uploads shorter than this show no meter
constexpr auto redraw_interval = 100ms;   // at most ten redraws a second
constexpr std::size_t shortest_name = 8;  // narrower than this, other fields give way

// A byte count in binary units: "512 B", "3.1 KiB", "1.0 GiB".
std::string human_bytes(double bytes) {
  static constexpr std::array<const char*, 5> units = {"B", "KiB", "MiB", "GiB", "TiB"};
  std::size_t unit = 0;
  while (bytes >= 1024 && unit + 1 < units.size()) {
    bytes /= 1024;
    ++unit;
  }
  // 1048575 bytes leave the loop as 1023.999 KiB, which one decimal would round up; one more
  // division gives "1.0 MiB".
  if (bytes >= 1023.95 && unit + 1 < units.size()) {  // would print as 1024.0
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%.0f B", bytes);
  } else {
    std::snprintf(text, sizeof text, "%.1f %s", bytes, units[unit]);
  }
  return text;
}

// A duration as "m:ss" or "h:mm:ss"; "-:--" when unknown or beyond 99 hours.
std::string clock_time(double seconds) {
  // Written as a negated comparison so that NaN is refused along with negative values, before the
  // cast to an integer.
  if (!(seconds >= 0) || seconds >= 99 * 3600.0) return "-:--";
  const auto whole = static_cast<unsigned long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lu:%02lu:%02lu", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lu:%02lu", whole / 60, whole % 60);
  }
  return text;
}

// The first columns of text, cut at a code point boundary.
std::string first_columns(std::string_view text, std::size_t columns) {
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size(); ++end) {
    // Only bytes that start a code point are counted, so the cut comes before the first one too
    // many and the last one kept retains its continuation bytes.
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && seen++ == columns) break;
  }
  return std::string(text.substr(0, end));
}

// name in at most columns columns: whole, or "..." and its end, which holds the extension.
std::string shortened(std::string_view name, std::size_t columns) {
  const std::size_t have = text_columns(name);
  if (have <= columns) return std::string(name);
  if (columns <= 3) return std::string(columns, '.');
  std::size_t start = name.size();
  for (std::size_t kept = 0; start > 0;) {
    --start;
    // Walks back to the lead byte of the last code point that fits beside the dots: "holiday.jpeg"
    // in 10 columns keeps 7 and gives "...ay.jpeg".
    if ((static_cast<unsigned char>(name[start]) & 0xC0) != 0x80 && ++kept == columns - 3) break;
  }
  std::string out = "...";
  out += name.substr(start);
  return out;
}

}  // namespace

std::string format_progress(const progress_view& view, std::size_t width) {
  // Clamped so that view.total - sent below cannot wrap around.
  const std::uint64_t sent = view.sent < view.total ? view.sent : view.total;
  const bool waiting = sent == view.total;
  std::string counter = "[";
  counter += std::to_string(view.index);
  counter += '/';
  counter += std::to_string(view.count);
  counter += "] ";
  const std::string name = escape_controls(view.file_name);

  std::vector<std::string> fields = {
      human_bytes(static_cast<double>(sent)) + " of " +
          human_bytes(static_cast<double>(view.total)),
      std::to_string(view.total == 0 ? 100 : sent * 100 / view.total) + "%"};
  std::vector<std::size_t> give_way;  // indexes into fields, the first to go first
  if (waiting) {
    fields.emplace_back("waiting for the service");
    give_way = {0, 1, 2};
  } else {
    const double rate = view.seconds > 0 ? static_cast<double>(sent) / view.seconds : 0;
    fields.push_back(human_bytes(rate) + "/s");
    fields.push_back(clock_time(rate > 0 ? static_cast<double>(view.total - sent) / rate : -1) +
                     " left");
    give_way = {3, 2, 0, 1};
  }

  std::vector<bool> kept(fields.size(), true);
  // Each pass tries the whole name, then a shortened one of at least shortest_name columns, then
  // gives up a field. With 14 columns needed for counter and shortest name, plus 47 for four
  // fields, a width of 60 loses the time left first.
  for (std::size_t dropped = 0;; ++dropped) {
    std::string rest;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (kept[i]) rest += "  " + fields[i];
    }
    const std::size_t fixed = counter.size() + text_columns(rest);
    if (fixed + text_columns(name) <= width) return counter + name + rest;
    if (fixed + shortest_name <= width) return counter + shortened(name, width - fixed) + rest;
    if (dropped == give_way.size()) break;
    kept[give_way[dropped]] = false;
  }
  // Leaves the name at least four columns, enough for the dots and one character.
  if (counter.size() + 3 < width) return counter + shortened(name, width - counter.size());
  return first_columns(counter + name, width);
}

void progress_meter::begin(std::size_t index, std::size_t count, std::string file_name,
                           clock::time_point now) {
  index_ = index;
  count_ = count;
  file_name_ = std::move(file_name);
  started_ = now;
  shown_ = false;
  waiting_shown_ = false;
}

void progress_meter::update(std::uint64_t sent, std::uint64_t total, clock::time_point now) {
  if (line_ == nullptr || now - started_ < quiet_time) return;
  const bool waiting = sent >= total;
  // A change to or from waiting skips the throttle, so the last state appears even if no further
  // call comes.
  if (shown_ && now - drawn_at_ < redraw_interval && waiting == waiting_shown_) return;
  const std::chrono::duration<double> elapsed = now - started_;
  std::string text =
      format_progress({index_, count_, file_name_, sent, total, elapsed.count()}, line_->width());
  if (!shown_ || text != drawn_) line_->draw(text);
  drawn_ = std::move(text);
  shown_ = true;
  waiting_shown_ = waiting;
  // Set even when the text was unchanged, so formatting is throttled as well as drawing.
  drawn_at_ = now;
}

void progress_meter::end() {
  if (shown_) line_->erase();
  shown_ = false;
}

progress_callback progress_meter::callback() {
  if (line_ == nullptr) return {};
  // Captures this, so the meter must outlive the callback and stay at the same address.
  return [this](std::uint64_t sent, std::uint64_t total) {
    try {
      update(sent, total);
    } catch (...) {
      // The meter is a courtesy; a failure to draw it never disturbs the upload.
    }
  };
}

}  // namespace piclink

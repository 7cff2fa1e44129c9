#include "terminal/meter_text.hpp"

#include <array>
#include <cstdio>
#include <vector>

#include "text/escape.hpp"
#include "text/unicode.hpp"

namespace piclink {
namespace {

constexpr std::size_t shortest_name = 8;  // narrower than this, other fields give way

// A byte count in binary units: "512 B", "3.1 KiB", "1.0 GiB".
std::string human_bytes(double bytes) {
  static constexpr std::array<const char*, 5> units = {"B", "KiB", "MiB", "GiB", "TiB"};
  std::size_t unit = 0;
  while (bytes >= 1024 && unit + 1 < units.size()) {
    bytes /= 1024;
    ++unit;
  }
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

// One code point of a text: where it starts, its bytes and the columns it takes. A byte
// that is not UTF-8 counts as a code point of one column.
struct code_point_span {
  std::size_t at;
  std::size_t length;
  std::size_t columns;
};

// The code points of text, in order.
std::vector<code_point_span> spans_of(std::string_view text) {
  std::vector<code_point_span> spans;
  for (std::size_t at = 0; at < text.size();) {
    const utf8_step step = first_code_point(text.substr(at));
    const std::size_t length = step.length == 0 ? 1 : step.length;
    spans.push_back({at, length, step.length == 0 ? 1 : code_point_columns(step.code_point)});
    at += length;
  }
  return spans;
}

// As much of the start of text as fits in columns columns, cut between code points.
std::string first_columns(std::string_view text, std::size_t columns) {
  std::size_t end = 0;
  std::size_t used = 0;
  for (const code_point_span& span : spans_of(text)) {
    if (used + span.columns > columns) break;
    used += span.columns;
    end = span.at + span.length;
  }
  return std::string(text.substr(0, end));
}

// name in at most columns columns: whole, or "..." and as much of its end, which holds the
// extension, as fits; the end never starts with a mark that belongs to the character before.
std::string shortened(std::string_view name, std::size_t columns) {
  if (text_columns(name) <= columns) return std::string(name);
  if (columns <= 3) return std::string(columns, '.');
  const std::vector<code_point_span> spans = spans_of(name);
  std::size_t start = name.size();
  std::size_t used = 0;
  for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
    used += span->columns;
    if (used > columns - 3) break;
    if (span->columns > 0) start = span->at;
  }
  std::string out = "...";
  out += name.substr(start);
  return out;
}

}  // namespace

std::string format_progress(const progress_view& view, std::size_t width) {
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
  if (counter.size() + 3 < width) return counter + shortened(name, width - counter.size());
  return first_columns(counter + name, width);
}

std::size_t meter_row_width(std::size_t columns) {
  constexpr std::size_t kept_free = 3;  // an echoed control key, and the last column
  if (columns == 0) return 80 - kept_free;
  return columns > kept_free ? columns - kept_free : 0;
}

row_clearing clearing_for(std::size_t drawn, std::size_t columns, bool rewraps) {
  if (drawn == 0) return {};
  if (columns == 0 || drawn <= columns) return {.blanks = drawn};
  return {.to_row_end = true, .rows_up = rewraps ? (drawn - 1) / columns : 0};
}

std::string meter_row_bytes(const row_clearing& clearing, std::string_view text) {
  std::string out = "\r";
  if (clearing.to_row_end) out += "\x1b[K";
  for (std::size_t row = 0; row < clearing.rows_up; ++row) out += "\x1b[A\x1b[K";
  out += text;
  const std::size_t shown = text_columns(text);
  if (shown < clearing.blanks) out.append(clearing.blanks - shown, ' ');
  if (text.empty() && clearing.blanks > 0) out += '\r';
  return out;
}

bool rewraps_when_narrowed(const std::function<const char*(const char*)>& lookup) {
  const auto set = [&lookup](const char* name) {
    const char* value = lookup(name);
    return value != nullptr && *value != '\0';
  };
  const auto term_starts = [&lookup](std::string_view prefix) {
    const char* value = lookup("TERM");
    return value != nullptr && std::string_view(value).starts_with(prefix);
  };
  // A multiplexer is the terminal its programs see, whatever window it runs in; only tmux
  // sets a TERM of its own name.
  if (term_starts("tmux")) return true;
  // A terminal that cuts rows inherits the variables of the one it was started from.
  if (set("STY") || set("XTERM_VERSION")) return false;
  if (term_starts("screen")) return set("TMUX");
  for (const char* name : {"VTE_VERSION", "KITTY_WINDOW_ID", "WT_SESSION", "ALACRITTY_WINDOW_ID"}) {
    if (set(name)) return true;
  }
  const char* program = lookup("TERM_PROGRAM");
  if (program == nullptr) return false;
  for (const std::string_view rewrapping : {"iTerm.app", "Apple_Terminal", "WezTerm", "vscode"}) {
    if (program == rewrapping) return true;
  }
  return false;
}

}  // namespace piclink

/*
 * Checks a reply's Content-Length across the header lines fed in one by one. A matching line is
 * split at its commas, and each trimmed element must be a number that equals the first one kept.
 * The first fault sticks: later elements and lines are then skipped, so a good value cannot clear
 * it.
 */
#include "http/content_length.hpp"

#include <limits>

#include "base/ascii.hpp"

namespace piclink {
namespace {

// The blanks that may stand around a field's value and a list's elements.
constexpr std::string_view blanks = " \t";

// text without the blanks (and, at its end, the line end) around it.
std::string_view trimmed(std::string_view text) {
  const auto start = text.find_first_not_of(blanks);
  if (start == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(start, end + 1 - start);
}

}  // namespace

std::string_view length_failure(length_fault fault) {
  switch (fault) {
    case length_fault::values_differ:
      return "the reply's Content-Length gives two different lengths";
    case length_fault::too_large:
      return "the reply's Content-Length is 2^63 bytes or more, far beyond any real reply";
    case length_fault::not_a_number:
      return "the reply's Content-Length is not a number of bytes";
    case length_fault::none:
      break;
  }
  return {};
}

void content_length::header_line(std::string_view line) {
  constexpr std::string_view name = "content-length:";
  if (fault_ != length_fault::none || !ascii_starts_with_folded(line, name)) return;
  std::string_view value = line.substr(name.size());
  while (fault_ == length_fault::none) {
    // "10, 10" yields two equal elements and passes, while "10," leaves an empty last element,
    // which is a fault.
    const auto comma = value.find(',');
    element(trimmed(value.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
}

void content_length::element(std::string_view digits) {
  // Empty text needs its own test, since a search for a non-digit finds none in it.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    fault_ = length_fault::not_a_number;
    return;
  }
  constexpr std::uint64_t most = std::numeric_limits<std::int64_t>::max();
  std::uint64_t value = 0;
  for (const char digit : digits) {
    const auto next = static_cast<std::uint64_t>(digit - '0');
    // Tested before multiplying, so value never overflows: after 922337203685477580 a 7 still fits
    // (the limit is that same number), but an 8 lowers the limit to 922337203685477579 and is too
    // large.
    if (value > (most - next) / 10) {
      fault_ = length_fault::too_large;
      return;
    }
    value = value * 10 + next;
  }
  if (length_ && *length_ != value) {
    fault_ = length_fault::values_differ;
    return;
  }
  length_ = value;
}

}  // namespace piclink

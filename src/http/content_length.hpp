#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace piclink {

// Why a reply's Content-Length cannot frame its body: none, or two different values, a
// value of 2^63 or more (beyond what the client can count), or one that is not a number.
enum class length_fault { none, values_differ, too_large, not_a_number };

// The failure for a reply whose Content-Length has fault (not none), in plain words.
std::string_view length_failure(length_fault fault);

// Whether the Content-Length lines of one header block can frame its body, read as RFC
// 9112 §6.3 has a client read them: the same length on every line and in every element of
// a comma-separated list on one, each a run of digits below 2^63; any other is a fault
// that makes the whole reply unusable.
class content_length {
 public:
  // Takes one header line, its line end included or not; lines of other fields are ignored.
  void header_line(std::string_view line);

  // The first fault seen, or none.
  length_fault fault() const { return fault_; }

 private:
  // Takes one element of a line's value, without blanks around it.
  void element(std::string_view digits);

  std::optional<std::uint64_t> length_;
  length_fault fault_ = length_fault::none;
};

}  // namespace piclink

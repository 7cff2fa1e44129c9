#include "idna/nfc.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "idna/tables.hpp"

namespace piclink {
namespace {

// Hangul syllables decompose into leading consonant, vowel and optional trailing
// consonant by arithmetic (Unicode's chapter 3.12).
constexpr char32_t syllable_base = 0xAC00;
constexpr char32_t leading_base = 0x1100;
constexpr char32_t vowel_base = 0x1161;
constexpr char32_t trailing_base = 0x11A7;
constexpr char32_t leading_count = 19;
constexpr char32_t vowel_count = 21;
constexpr char32_t trailing_count = 28;
constexpr char32_t syllable_count = leading_count * vowel_count * trailing_count;

// Whether c is a precomposed Hangul syllable.
bool is_syllable(char32_t c) { return c >= syllable_base && c < syllable_base + syllable_count; }

// The canonical combining class of c: 0 for a starter.
std::uint8_t combining_class(char32_t c) { return idna_data::properties_of(c).combining_class; }

// Appends the full canonical decomposition of c.
void append_decomposed(std::u32string& out, char32_t c) {
  if (is_syllable(c)) {
    const char32_t index = c - syllable_base;
    out += leading_base + index / (vowel_count * trailing_count);
    out += vowel_base + index % (vowel_count * trailing_count) / trailing_count;
    if (index % trailing_count != 0) out += trailing_base + index % trailing_count;
    return;
  }
  const auto table = idna_data::decompositions();
  const auto found = std::lower_bound(
      table.begin(), table.end(), c,
      [](const idna_data::decomposition& entry, char32_t key) { return entry.code_point < key; });
  if (found == table.end() || found->code_point != c) {
    out += c;
    return;
  }
  out += idna_data::decomposition_text().substr(found->offset, found->length);
}

// Sorts each run of combining marks (non-zero combining class) by class, stably.
void put_in_canonical_order(std::u32string& text) {
  auto start = text.begin();
  while (start != text.end()) {
    start = std::find_if(start, text.end(), [](char32_t c) { return combining_class(c) != 0; });
    const auto end =
        std::find_if(start, text.end(), [](char32_t c) { return combining_class(c) == 0; });
    std::stable_sort(
        start, end, [](char32_t a, char32_t b) { return combining_class(a) < combining_class(b); });
    start = end;
  }
}

// The character that first and second compose into, if any.
std::optional<char32_t> composed(char32_t first, char32_t second) {
  if (first >= leading_base && first < leading_base + leading_count && second >= vowel_base &&
      second < vowel_base + vowel_count) {
    return syllable_base +
           ((first - leading_base) * vowel_count + (second - vowel_base)) * trailing_count;
  }
  if (is_syllable(first) && (first - syllable_base) % trailing_count == 0 &&
      second > trailing_base && second < trailing_base + trailing_count) {
    return first + (second - trailing_base);
  }
  const auto table = idna_data::compositions();
  const auto found = std::lower_bound(
      table.begin(), table.end(), std::pair(first, second),
      [](const idna_data::composition& entry, const std::pair<char32_t, char32_t>& key) {
        return std::pair(entry.first, entry.second) < key;
      });
  if (found == table.end() || found->first != first || found->second != second) {
    return std::nullopt;
  }
  return found->composite;
}

// Composes decomposed text, in canonical order, in place: each character joins the last
// starter before it unless a character between them blocks it (one of class 0, or of a
// class no lower than its own).
void compose(std::u32string& text) {
  std::size_t out = 0;
  std::optional<std::size_t> starter;
  std::uint8_t last_class = 0;
  for (const char32_t c : text) {
    const std::uint8_t c_class = combining_class(c);
    const bool adjacent = starter && *starter + 1 == out;
    if (starter && (adjacent || (last_class != 0 && last_class < c_class))) {
      if (const auto joined = composed(text[*starter], c)) {
        text[*starter] = *joined;
        continue;
      }
    }
    if (c_class == 0) starter = out;
    last_class = c_class;
    text[out++] = c;
  }
  text.resize(out);
}

}  // namespace

std::u32string to_nfc(std::u32string_view text) {
  std::u32string result;
  result.reserve(text.size());
  for (const char32_t c : text) append_decomposed(result, c);
  put_in_canonical_order(result);
  compose(result);
  return result;
}

}  // namespace piclink

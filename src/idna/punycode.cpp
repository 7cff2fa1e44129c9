/*
 * Converts between code points and Punycode text without the "xn--" prefix, which idna.cpp adds
 * and strips. Both directions copy the ASCII characters first, then step through the same state: a
 * code point n, a position in the output and a bias that adapt renews after each number. The two
 * must change that state in step, or a label would not decode to what was encoded. Sums that could
 * pass 32 bits are checked beforehand and give nothing.
 */
#include "idna/punycode.hpp"

#include <cstdint>
#include <limits>

namespace piclink {
namespace {

// The parameters that RFC 3492 gives Punycode.
constexpr std::uint32_t base = 36;
constexpr std::uint32_t t_min = 1;
constexpr std::uint32_t t_max = 26;
constexpr std::uint32_t skew = 38;
constexpr std::uint32_t damp = 700;
constexpr std::uint32_t initial_bias = 72;
constexpr char32_t initial_n = 0x80;
constexpr char delimiter = '-';
constexpr std::uint32_t most = std::numeric_limits<std::uint32_t>::max();

// The threshold of the digit at position k (a multiple of base) under bias.
std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  // Under bias 72 the thresholds at k = 36, 72 and 108 are 1, 1 and 26.
  if (k <= bias) return t_min;
  if (k >= bias + t_max) return t_max;
  return k - bias;
}

// The bias after a delta, with points code points now in the output.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
  delta = first ? delta / damp : delta / 2;
  delta += delta / points;
  std::uint32_t k = 0;
  while (delta > ((base - t_min) * t_max) / 2) {
    delta /= base - t_min;
    k += base;
  }
  return k + (base - t_min + 1) * delta / (delta + skew);
}

// The character of a digit (0 to 35): a to z, then 0 to 9.
char digit_character(std::uint32_t digit) {
  return static_cast<char>(digit < 26 ? 'a' + digit : '0' + (digit - 26));
}

// The value of a digit's character in either case, or nothing.
std::optional<std::uint32_t> digit_value(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a');
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 26);
  return std::nullopt;
}

// Appends delta as a variable-length number under bias.
void append_number(std::string& out, std::uint32_t delta, std::uint32_t bias) {
  std::uint32_t q = delta;
  for (std::uint32_t k = base;; k += base) {
    const std::uint32_t t = threshold(k, bias);
    if (q < t) break;
    // Delta 745 under bias 72 gives digits 10, 21 and 0, "kva"; the last is below its threshold,
    // which tells the decoder that the number ends.
    out += digit_character(t + (q - t) % (base - t));
    q = (q - t) / (base - t);
  }
  out += digit_character(q);
}

}  // namespace

std::optional<std::string> punycode_encode(std::u32string_view text) {
  if (text.size() >= most) return std::nullopt;
  std::string out;
  for (const char32_t c : text) {
    if (c < initial_n) out += static_cast<char>(c);
  }
  const std::uint32_t basic = static_cast<std::uint32_t>(out.size());
  // Without ASCII characters there is no delimiter: "ü" encodes to "tda".
  if (basic > 0) out += delimiter;
  char32_t n = initial_n;
  std::uint32_t delta = 0;
  std::uint32_t bias = initial_bias;
  for (std::uint32_t handled = basic; handled < text.size();) {
    char32_t next = std::numeric_limits<char32_t>::max();
    for (const char32_t c : text) {
      if (c >= n && c < next) next = c;
    }
    // Each step of n passes handled + 1 insertion slots. For "bücher" that is 124 * 6 = 744, and
    // the "b" before "ü" makes it 745.
    if (next - n > (most - delta) / (handled + 1)) return std::nullopt;
    delta += (next - n) * (handled + 1);
    n = next;
    for (const char32_t c : text) {
      if (c < n && ++delta == 0) return std::nullopt;
      if (c != n) continue;
      append_number(out, delta, bias);
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return out;
}

std::optional<std::u32string> punycode_decode(std::string_view text) {
  std::u32string out;
  // The last hyphen is the delimiter, since the ASCII part may hold hyphens but no digit is one.
  const std::size_t last_delimiter = text.rfind(delimiter);
  std::size_t in = 0;
  if (last_delimiter != std::string_view::npos && last_delimiter > 0) {
    for (const char c : text.substr(0, last_delimiter)) {
      if (static_cast<unsigned char>(c) >= initial_n) return std::nullopt;
      out += static_cast<char32_t>(c);
    }
    in = last_delimiter + 1;
  }
  char32_t n = initial_n;
  std::uint32_t i = 0;
  std::uint32_t bias = initial_bias;
  while (in < text.size()) {
    const std::uint32_t old_i = i;
    std::uint32_t weight = 1;
    for (std::uint32_t k = base;; k += base) {
      // Input that ends inside a number is refused, as "a-b" is.
      if (in >= text.size()) return std::nullopt;
      const auto digit = digit_value(text[in++]);
      if (!digit || *digit > (most - i) / weight) return std::nullopt;
      i += *digit * weight;
      const std::uint32_t t = threshold(k, bias);
      if (*digit < t) break;
      if (weight > most / (base - t)) return std::nullopt;
      weight *= base - t;
    }
    const auto points = static_cast<std::uint32_t>(out.size() + 1);
    // old_i is 0 only for the first number, because each insertion leaves i at 1 or more.
    bias = adapt(i - old_i, points, old_i == 0);
    // The quotient advances n and the remainder is the insertion index: with "bcher" out and i =
    // 745, 745 / 6 = 124 gives U+00FC, and 745 % 6 = 1 puts it after "b".
    if (i / points > 0x10FFFF - n) return std::nullopt;
    n += i / points;
    i %= points;
    if (n >= 0xD800 && n <= 0xDFFF) return std::nullopt;
    out.insert(out.begin() + i, n);
    ++i;
  }
  return out;
}

}  // namespace piclink

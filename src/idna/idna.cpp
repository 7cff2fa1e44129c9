#include "idna/idna.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "idna/label.hpp"
#include "idna/nfc.hpp"
#include "idna/punycode.hpp"
#include "idna/tables.hpp"
#include "text/unicode.hpp"

namespace piclink {
namespace {

// The prefix of a label in Punycode, and the octets DNS allows a label and a name (without
// the root's final dot).
constexpr std::string_view ace_prefix = "xn--";
constexpr std::size_t longest_label = 63;
constexpr std::size_t longest_name = 253;

// A label in Unicode form, and in ASCII form once it has one.
struct label_forms {
  std::u32string unicode;
  std::string ascii;
};

// The failure of a name, ready to return as any expected<T, idna_error>.
unexpected<idna_error> refused(idna_error error) { return unexpected<idna_error>(error); }

// Whether every code point of text is ASCII.
bool is_ascii_text(std::u32string_view text) {
  return std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 0x80; });
}

// text, all ASCII, as bytes.
std::string to_ascii_string(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) out += static_cast<char>(c);
  return out;
}

// name's code points through the UTS #46 mapping: each kept, replaced or dropped as the
// table says.
expected<std::u32string, idna_error> mapped(std::string_view name) {
  std::u32string out;
  while (!name.empty()) {
    const utf8_step step = first_code_point(name);
    if (step.length == 0) return refused(idna_error::not_utf8);
    name.remove_prefix(step.length);
    const auto& run = idna_data::run_of(idna_data::mapping_runs(), step.code_point);
    switch (run.what) {
      case idna_data::status::valid:
        out += step.code_point;
        break;
      case idna_data::status::mapped:
        out += idna_data::mapping_text().substr(run.mapping_offset, run.mapping_length);
        break;
      case idna_data::status::ignored:
        break;
      case idna_data::status::disallowed:
        return refused(idna_error::disallowed);
    }
  }
  return out;
}

// A label (mapped, in normal form C, not empty) in both forms, checked: an "xn--" label
// must decode to a label in normal form C that is not all ASCII.
expected<label_forms, idna_error> converted(std::u32string_view text) {
  label_forms result;
  if (text.starts_with(U"xn--")) {
    if (!is_ascii_text(text)) return refused(idna_error::bad_ace);
    result.ascii = to_ascii_string(text);
    auto decoded = punycode_decode(std::string_view(result.ascii).substr(ace_prefix.size()));
    if (!decoded || is_ascii_text(*decoded) || to_nfc(*decoded) != *decoded) {
      return refused(idna_error::bad_ace);
    }
    result.unicode = std::move(*decoded);
  } else {
    result.unicode = text;
  }
  // A label holds no ".": the name was split there, and Punycode decodes no ASCII.
  if (const auto error = label_error(result.unicode)) return refused(*error);
  if (result.unicode.size() > longest_label) return refused(idna_error::label_too_long);
  if (result.ascii.empty()) {
    if (is_ascii_text(result.unicode)) {
      result.ascii = to_ascii_string(result.unicode);
    } else {
      const auto encoded = punycode_encode(result.unicode);
      if (!encoded) return refused(idna_error::label_too_long);
      result.ascii = std::string(ace_prefix) + *encoded;
    }
  }
  if (result.ascii.size() > longest_label) return refused(idna_error::label_too_long);
  return result;
}

// text split at each ".".
std::vector<std::u32string_view> split(std::u32string_view text) {
  std::vector<std::u32string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dot = text.find(U'.', start);
    parts.push_back(text.substr(start, dot - start));
    if (dot == std::u32string_view::npos) return parts;
    start = dot + 1;
  }
}

}  // namespace

expected<std::string, idna_error> idna_to_ascii(std::string_view name) {
  PICLINK_TRY_LET(mapped_name, mapped(name));
  const std::u32string normal = to_nfc(*mapped_name);
  std::vector<std::u32string_view> texts = split(normal);
  // A final empty label is the root's, which a fully qualified name ends with.
  const bool rooted = texts.size() > 1 && texts.back().empty();
  if (rooted) texts.pop_back();
  std::vector<label_forms> labels;
  for (const std::u32string_view text : texts) {
    if (text.empty()) return refused(idna_error::empty_label);
    PICLINK_TRY_LET(converted_label, converted(text));
    labels.push_back(std::move(*converted_label));
  }
  const bool bidi = std::any_of(labels.begin(), labels.end(),
                                [](const label_forms& l) { return is_right_to_left(l.unicode); });
  if (bidi && !std::all_of(labels.begin(), labels.end(),
                           [](const label_forms& l) { return meets_bidi_rule(l.unicode); })) {
    return refused(idna_error::bidi);
  }
  std::string result;
  for (const label_forms& l : labels) {
    if (!result.empty()) result += '.';
    result += l.ascii;
  }
  if (result.size() > longest_name) return refused(idna_error::name_too_long);
  if (rooted) result += '.';
  return result;
}

}  // namespace piclink

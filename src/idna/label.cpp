#include "idna/label.hpp"

#include <algorithm>
#include <initializer_list>

#include "idna/tables.hpp"

namespace piclink {
namespace {

using idna_data::bidi_class;
using idna_data::joining_type;

// The joiners, and the combining class of a virama, after which either may stand.
constexpr char32_t zwnj = 0x200C;
constexpr char32_t zwj = 0x200D;
constexpr std::uint8_t virama = 9;

// Whether UTS #46 lets c stand in a label as it is.
bool is_valid(char32_t c) {
  return idna_data::run_of(idna_data::mapping_runs(), c).what == idna_data::status::valid;
}

// The bidi class of c.
bidi_class bidi_of(char32_t c) { return idna_data::properties_of(c).bidi; }

// The joining type of c.
joining_type joining_of(char32_t c) { return idna_data::properties_of(c).joining; }

// Whether value is one of classes.
bool is_one_of(bidi_class value, std::initializer_list<bidi_class> classes) {
  return std::find(classes.begin(), classes.end(), value) != classes.end();
}

// Whether the joiner at position of label is allowed (RFC 5892, appendix A.1 and A.2):
// either one follows a virama, or a ZWNJ stands between a left- or dual-joining character
// and a right- or dual-joining one, with only transparent characters between them.
bool joiner_allowed(std::u32string_view label, std::size_t position) {
  if (position > 0 && idna_data::properties_of(label[position - 1]).combining_class == virama) {
    return true;
  }
  if (label[position] != zwnj) return false;
  const auto not_transparent = [](char32_t c) {
    return joining_of(c) != joining_type::transparent;
  };
  const auto before =
      std::find_if(label.rbegin() + static_cast<std::ptrdiff_t>(label.size() - position),
                   label.rend(), not_transparent);
  const auto after = std::find_if(label.begin() + static_cast<std::ptrdiff_t>(position) + 1,
                                  label.end(), not_transparent);
  return before != label.rend() &&
         (joining_of(*before) == joining_type::left || joining_of(*before) == joining_type::dual) &&
         after != label.end() &&
         (joining_of(*after) == joining_type::right || joining_of(*after) == joining_type::dual);
}

}  // namespace

std::optional<idna_error> label_error(std::u32string_view label) {
  if (!std::all_of(label.begin(), label.end(), is_valid)) return idna_error::disallowed;
  if (label.front() == U'-' || label.back() == U'-' ||
      (label.size() >= 4 && label[2] == U'-' && label[3] == U'-')) {
    return idna_error::hyphen;
  }
  if (idna_data::properties_of(label.front()).mark) return idna_error::leading_mark;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if ((label[i] == zwnj || label[i] == zwj) && !joiner_allowed(label, i)) {
      return idna_error::joiner;
    }
  }
  return std::nullopt;
}

bool is_right_to_left(std::u32string_view label) {
  return std::any_of(label.begin(), label.end(), [](char32_t c) {
    return is_one_of(bidi_of(c), {bidi_class::R, bidi_class::AL, bidi_class::AN});
  });
}

bool meets_bidi_rule(std::u32string_view label) {
  using enum bidi_class;
  const bidi_class first = bidi_of(label.front());
  // Condition 1: the first character sets the label's direction.
  if (!is_one_of(first, {L, R, AL})) return false;
  const bool rtl = first != L;
  // Conditions 2 and 5: the classes each direction allows.
  const auto allowed = [rtl](char32_t c) {
    return rtl ? is_one_of(bidi_of(c), {R, AL, AN, EN, ES, CS, ET, ON, BN, NSM})
               : is_one_of(bidi_of(c), {L, EN, ES, CS, ET, ON, BN, NSM});
  };
  if (!std::all_of(label.begin(), label.end(), allowed)) return false;
  // Conditions 3 and 6: how each direction ends, after any non-spacing marks.
  const auto last =
      std::find_if(label.rbegin(), label.rend(), [](char32_t c) { return bidi_of(c) != NSM; });
  const bidi_class end = bidi_of(*last);
  if (rtl ? !is_one_of(end, {R, AL, EN, AN}) : !is_one_of(end, {L, EN})) return false;
  // Condition 4: European and Arabic-Indic digits never mix in a right-to-left label.
  const auto has = [label](bidi_class wanted) {
    return std::any_of(label.begin(), label.end(),
                       [wanted](char32_t c) { return bidi_of(c) == wanted; });
  };
  return !(rtl && has(EN) && has(AN));
}

}  // namespace piclink

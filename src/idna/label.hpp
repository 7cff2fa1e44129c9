#pragma once
// The checks that UTS #46 makes of each label of a host name, in Unicode form.

#include <optional>
#include <string>
#include <string_view>

#include "idna/idna_error.hpp"

namespace piclink {

// What makes label (in normal form C, not empty) invalid, if anything: a code point whose
// status is not valid, a hyphen at its start or end or as 3rd and 4th characters, a
// combining mark at its start, or a joiner in a context the joiner rules refuse.
std::optional<idna_error> label_error(std::u32string_view label);

// Whether label holds right-to-left text (bidi class R, AL or AN), which makes its name a
// bidi domain name.
bool is_right_to_left(std::u32string_view label);

// Whether label (not empty) meets the six conditions of RFC 5893's bidi rule, which every
// label of a bidi domain name must.
bool meets_bidi_rule(std::u32string_view label);

}  // namespace piclink

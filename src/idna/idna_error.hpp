#pragma once
// Why a host name has no ASCII form.

#include <string_view>

namespace piclink {

// Why a host name has no ASCII form.
enum class idna_error {
  not_utf8,        // the name is not well-formed UTF-8
  disallowed,      // a code point that no host name may hold
  empty_label,     // an empty label, other than the root's after a final dot
  label_too_long,  // a label past 63 octets in ASCII form
  name_too_long,   // the name past 253 octets in ASCII form, without the root's final dot
  hyphen,          // a label beginning or ending with "-", or with "--" as 3rd and 4th characters
  leading_mark,    // a label beginning with a combining mark
  joiner,          // a ZWJ or ZWNJ where the joiner rules of RFC 5892 do not allow one
  bidi,            // a name with right-to-left text that breaks the bidi rule of RFC 5893
  bad_ace,         // an "xn--" label that is not the Punycode of a label in normal form C
};

// error in a short plain phrase of printable ASCII, to follow the name it refused.
std::string_view idna_error_text(idna_error error);

}  // namespace piclink

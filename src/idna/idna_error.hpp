#pragma once
// Why a host name has no ASCII form.

namespace piclink {

// Why a host name has no ASCII form.
enum class idna_error {
  not_utf8,      // the name is not well-formed UTF-8
  disallowed,    // a code point that no host name may hold
  empty_label,   // an empty label, other than the root's after a final dot
  too_long,      // a label past 63 octets, or the name past 253, in ASCII form
  hyphen,        // a label beginning or ending with "-", or with "--" as 3rd and 4th characters
  leading_mark,  // a label beginning with a combining mark
  joiner,        // a ZWJ or ZWNJ where the joiner rules of RFC 5892 do not allow one
  bidi,          // a name with right-to-left text that breaks the bidi rule of RFC 5893
  bad_ace,       // an "xn--" label that is not the Punycode of a label in normal form C
};

}  // namespace piclink

/*
 * Turns a reason for refusing a host name into a fixed English phrase; each is a string literal,
 * so the returned view never dangles.
 */
#include "idna/idna_error.hpp"

namespace piclink {

std::string_view idna_error_text(idna_error error) {
  switch (error) {
    case idna_error::not_utf8:
      return "it is not valid UTF-8";
    case idna_error::disallowed:
      return "it holds a character that no host name may hold";
    case idna_error::empty_label:
      return "a label is empty";
    case idna_error::label_too_long:
      return "a label is longer than 63 bytes";
    case idna_error::name_too_long:
      return "the name is longer than 253 bytes";
    case idna_error::hyphen:
      return "a label begins or ends with \"-\", or has \"--\" as its third and fourth "
             "characters";
    case idna_error::leading_mark:
      return "a label begins with a combining mark";
    case idna_error::joiner:
      return "a zero-width joiner or non-joiner stands where none is allowed";
    case idna_error::bidi:
      return "its right-to-left text breaks the bidi rule";
    case idna_error::bad_ace:
      return "an \"xn--\" label is not the Punycode of a valid label";
  }
  // Only a value that matches no case, such as an integer cast to the enum, gets here. With no
  // default label, compilers can warn when a new enumerator lacks its phrase.
  return "it cannot be a host name";
}

}  // namespace piclink

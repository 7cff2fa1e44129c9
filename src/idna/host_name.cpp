/*
 * Lets ASCII host names through unchanged and sends others to idna_to_ascii, wrapping its error in
 * a message.
 */
#include "idna/host_name.hpp"

#include <algorithm>
#include <utility>

#include "base/text_bytes.hpp"
#include "idna/idna.hpp"

namespace piclink {

outcome<std::string> ascii_host_name(const std::string& utf8_name, std::string_view where) {
  // An empty name passes here too, as all_of holds for no characters.
  if (std::all_of(utf8_name.begin(), utf8_name.end(), is_ascii)) return utf8_name;
  auto ascii = idna_to_ascii(utf8_name);
  if (!ascii) return failed(invalid_host_name(where, utf8_name, ascii.error()));
  return std::move(*ascii);
}

}  // namespace piclink

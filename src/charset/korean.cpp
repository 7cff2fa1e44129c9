// The Korean decoder: EUC-KR.

#include "charset/decoders.hpp"
#include "charset/multi_byte.hpp"
#include "charset/tables.hpp"

namespace piclink {

using multi_byte::in_range;

// The byte loop and error handling live in multi_byte::decode; the lambda only judges one
// sequence, whose first byte is already known to be 0x80 or above.
std::string decode_euc_kr(std::string_view bytes) {
  return multi_byte::decode(bytes, [](std::string_view rest) -> multi_byte::step {
    const unsigned lead = static_cast<unsigned char>(rest[0]);
    // A default step takes one byte and yields U+FFFD. The size test must come before rest[1] is
    // read.
    if (lead == 0x80 || lead == 0xFF || rest.size() == 1) return {};
    const unsigned trail = static_cast<unsigned char>(rest[1]);
    // Lead 0xFE with trail 0xFE gives 125 * 190 + 189 = 23939, the last entry of the table.
    return multi_byte::decoded(in_range(trail, 0x41, 0xFE)
                                   ? charset_tables::euc_kr[(lead - 0x81) * 190 + trail - 0x41]
                                   : 0,
                               2, trail);
  });
}

}  // namespace piclink

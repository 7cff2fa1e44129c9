// The Korean decoder: EUC-KR.

#include "charset_decoders.hpp"
#include "charset_tables.hpp"
#include "unicode.hpp"

namespace piclink {

std::string decode_euc_kr(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const std::size_t size = bytes.size();
  std::string out;
  out.reserve(size * 3 / 2);
  std::size_t i = 0;
  while (i < size) {
    const unsigned lead = byte(i);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    // Neither 0x80 nor 0xFF can lead a pair, and a lead at the very end has no trail. This also
    // keeps the read of byte i + 1 in bounds.
    if (lead == 0x80 || lead == 0xFF || i + 1 == size) {
      out += replacement_utf8;
      ++i;
      continue;
    }
    const unsigned trail = byte(i + 1);
    // Each lead has 190 entries: 0xB0 0xA1 gives 47 * 190 + 96 = 9026.
    const char32_t code_point = trail >= 0x41 && trail <= 0xFE
                                    ? charset_tables::euc_kr[(lead - 0x81) * 190 + trail - 0x41]
                                    : 0;
    if (code_point != 0) {
      append_utf8(out, code_point);
      i += 2;
    } else {
      out += replacement_utf8;
      // An ASCII trail is kept for the next round: 0x81 0x20 gives U+FFFD and then a space.
      i += trail < 0x80 ? 1 : 2;
    }
  }
  return out;
}

}  // namespace piclink

// Picks the decoder of an encoding.

#include "charset/decoders.hpp"
#include "charset/tables.hpp"
#include "text/unicode.hpp"

namespace piclink {
namespace {

// The table of a single-byte encoding; nullptr for any other.
const char16_t (*single_byte_table(encoding name))[128] {
  namespace tables = charset_tables;
  // The result points to a whole array of 128, not to its first element, so the size stays in the
  // type and decode_single_byte can bind its reference to it. Entry 0 belongs to byte 0x80, so
  // byte 0xE9 uses entry 105.
  switch (name) {
    case encoding::ibm866:
      return &tables::ibm866;
    case encoding::iso_8859_2:
      return &tables::iso_8859_2;
    case encoding::iso_8859_3:
      return &tables::iso_8859_3;
    case encoding::iso_8859_4:
      return &tables::iso_8859_4;
    case encoding::iso_8859_5:
      return &tables::iso_8859_5;
    case encoding::iso_8859_6:
      return &tables::iso_8859_6;
    case encoding::iso_8859_7:
      return &tables::iso_8859_7;
    case encoding::iso_8859_8:
      return &tables::iso_8859_8;
    case encoding::iso_8859_10:
      return &tables::iso_8859_10;
    case encoding::iso_8859_13:
      return &tables::iso_8859_13;
    case encoding::iso_8859_14:
      return &tables::iso_8859_14;
    case encoding::iso_8859_15:
      return &tables::iso_8859_15;
    case encoding::iso_8859_16:
      return &tables::iso_8859_16;
    case encoding::koi8_r:
      return &tables::koi8_r;
    case encoding::koi8_u:
      return &tables::koi8_u;
    case encoding::macintosh:
      return &tables::macintosh;
    case encoding::windows_874:
      return &tables::windows_874;
    case encoding::windows_1250:
      return &tables::windows_1250;
    case encoding::windows_1251:
      return &tables::windows_1251;
    case encoding::windows_1252:
      return &tables::windows_1252;
    case encoding::windows_1253:
      return &tables::windows_1253;
    case encoding::windows_1254:
      return &tables::windows_1254;
    case encoding::windows_1255:
      return &tables::windows_1255;
    case encoding::windows_1256:
      return &tables::windows_1256;
    case encoding::windows_1257:
      return &tables::windows_1257;
    case encoding::windows_1258:
      return &tables::windows_1258;
    case encoding::x_mac_cyrillic:
      return &tables::x_mac_cyrillic;
    // An encoding added without a case here or in decode_from ends up read as UTF-8, with no error
    // to show for it.
    default:
      return nullptr;
  }
}

}  // namespace

// Expects a byte order mark to have been removed and already taken into account in name, as
// decode_to_utf8 does through apply_byte_order_mark. Encodings with a decoder of their own return
// from the switch; the rest go on to the table lookup.
std::string decode_from(std::string_view bytes, encoding name) {
  switch (name) {
    // The flag is true for big-endian: the bytes 0x00 0x61 are "a" here, and 0x61 0x00 in the case
    // below.
    case encoding::utf16be:
      return decode_utf16(bytes, true);
    case encoding::utf16le:
      return decode_utf16(bytes, false);
    case encoding::utf32be:
      return decode_utf32(bytes, true);
    case encoding::utf32le:
      return decode_utf32(bytes, false);
    case encoding::gb18030:
      return decode_gb18030(bytes);
    case encoding::big5:
      return decode_big5(bytes);
    case encoding::euc_jp:
      return decode_euc_jp(bytes);
    case encoding::iso_2022_jp:
      return decode_iso_2022_jp(bytes);
    case encoding::shift_jis:
      return decode_shift_jis(bytes);
    case encoding::euc_kr:
      return decode_euc_kr(bytes);
    // Encodings that can hide ASCII in other bytes, which the standard does not decode:
    // any bytes at all are one error.
    case encoding::replacement:
      // The length of the input does not matter beyond empty or not, so a long body also gives
      // just one U+FFFD.
      return bytes.empty() ? std::string() : std::string(replacement_utf8);
    case encoding::x_user_defined:
      return decode_x_user_defined(bytes);
    default:
      break;
  }
  const auto* table = single_byte_table(name);
  // UTF-8 has no table and takes the second branch. It gets here when a body labelled, say,
  // windows-1252 starts with UTF-8's mark; a body whose label already means UTF-8 is handled in
  // decode_to_utf8 before this call.
  return table != nullptr ? decode_single_byte(bytes, *table) : sanitize_utf8(bytes);
}

}  // namespace piclink

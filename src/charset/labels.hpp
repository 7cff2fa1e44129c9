#pragma once

#include <string_view>

namespace piclink {

// The encodings a reply is decoded from: those of the WHATWG Encoding Standard, by its
// names (GBK is read as gb18030 and ISO-8859-8-I as ISO-8859-8, whose decoders they share),
// and UTF-32.
enum class encoding {
  utf8,
  utf16be,
  utf16le,
  utf32be,
  utf32le,
  ibm866,
  iso_8859_2,
  iso_8859_3,
  iso_8859_4,
  iso_8859_5,
  iso_8859_6,
  iso_8859_7,
  iso_8859_8,
  iso_8859_10,
  iso_8859_13,
  iso_8859_14,
  iso_8859_15,
  iso_8859_16,
  koi8_r,
  koi8_u,
  macintosh,
  windows_874,
  windows_1250,
  windows_1251,
  windows_1252,
  windows_1253,
  windows_1254,
  windows_1255,
  windows_1256,
  windows_1257,
  windows_1258,
  x_mac_cyrillic,
  gb18030,
  big5,
  euc_jp,
  iso_2022_jp,
  shift_jis,
  euc_kr,
  replacement,
  x_user_defined,
};

// The encoding that a charset label (lower case and trimmed, as charset_of gives it) names
// by the standard's label table, with two departures: "utf-16" is big-endian, as RFC 2781
// has UTF-16 without a byte order mark, and "utf-32", "utf-32be" and "utf-32le" are known.
// UTF-8 for an empty or unknown label.
encoding encoding_for_label(std::string_view label);

}  // namespace piclink

#pragma once
// The indexes of the reply decoders, after the WHATWG Encoding Standard, in tables_*.cpp,
// which scripts/regenerate-tables.sh generates (scripts/tables/charset_tables.py) from
// Python's codecs. A 0 entry maps to nothing.

#include <cstddef>
#include <cstdint>

namespace piclink::charset_tables {

// The single-byte encodings: the code points of bytes 0x80 to 0xFF.
extern const char16_t ibm866[128];
extern const char16_t iso_8859_2[128];
extern const char16_t iso_8859_3[128];
extern const char16_t iso_8859_4[128];
extern const char16_t iso_8859_5[128];
extern const char16_t iso_8859_6[128];
extern const char16_t iso_8859_7[128];
extern const char16_t iso_8859_8[128];
extern const char16_t iso_8859_10[128];
extern const char16_t iso_8859_13[128];
extern const char16_t iso_8859_14[128];
extern const char16_t iso_8859_15[128];
extern const char16_t iso_8859_16[128];
extern const char16_t koi8_r[128];
extern const char16_t koi8_u[128];
extern const char16_t macintosh[128];
extern const char16_t windows_874[128];
extern const char16_t windows_1250[128];
extern const char16_t windows_1251[128];
extern const char16_t windows_1252[128];
extern const char16_t windows_1253[128];
extern const char16_t windows_1254[128];
extern const char16_t windows_1255[128];
extern const char16_t windows_1256[128];
extern const char16_t windows_1257[128];
extern const char16_t windows_1258[128];
extern const char16_t x_mac_cyrillic[128];

// index jis0208 by pointer, up to Shift_JIS's user-defined rows.
inline constexpr std::size_t jis0208_size = 94 * 94;
extern const char16_t jis0208[jis0208_size];

// index jis0208 from pointer jis0208_ibm_first on: IBM's extensions as Shift_JIS reaches them.
inline constexpr std::size_t jis0208_ibm_first = 10716;
inline constexpr std::size_t jis0208_ibm_size = 388;
extern const char16_t jis0208_ibm[jis0208_ibm_size];

// index jis0212 by pointer.
inline constexpr std::size_t jis0212_size = 94 * 94;
extern const char16_t jis0212[jis0212_size];

// index gb18030 (two bytes) by pointer.
inline constexpr std::size_t gb18030_size = 126 * 190;
extern const char16_t gb18030[gb18030_size];

// index gb18030 ranges below U+10000: ascending pointers and the code point each starts at.
inline constexpr std::size_t gb18030_range_count = 206;
extern const std::uint16_t gb18030_range_pointers[gb18030_range_count];
extern const char16_t gb18030_range_code_points[gb18030_range_count];

// index Big5 from pointer big5_first on: the code point's low 16 bits, and a bit per
// pointer (least significant first) set where the code point is in plane 2 (U+2xxxx).
inline constexpr std::size_t big5_first = 942;
inline constexpr std::size_t big5_size = 126 * 157 - big5_first;
extern const char16_t big5[big5_size];
inline constexpr std::size_t big5_plane_2_size = (big5_size + 7) / 8;
extern const std::uint8_t big5_plane_2[big5_plane_2_size];

// index EUC-KR by pointer.
inline constexpr std::size_t euc_kr_size = 126 * 190;
extern const char16_t euc_kr[euc_kr_size];

}  // namespace piclink::charset_tables

#pragma once
// The reply decoders, one per family of encodings. Each reads the whole of bytes and gives
// UTF-8 text; a byte sequence that does not decode becomes U+FFFD where the WHATWG Encoding
// Standard's decoder (error mode "replacement") returns an error, and decoding goes on as
// its decoder does: an ASCII byte after a lead byte is read again on its own, so no broken
// sequence hides a quote or a bracket.

#include <string>
#include <string_view>

#include "base/text_bytes.hpp"
#include "charset/labels.hpp"
#include "text/unicode.hpp"

namespace piclink {

// Appends code_point as UTF-8, or U+FFFD when it is 0 (a sequence that decodes to nothing).
inline void append_or_replace(std::string& out, char32_t code_point) {
  if (code_point != 0) {
    append_utf8(out, code_point);
  } else {
    out += replacement_utf8;
  }
}

// bytes, without a byte order mark, decoded from name by its decoder; UTF-8 as
// sanitize_utf8 reads it.
std::string decode_from(std::string_view bytes, encoding name);

// UTF-16 in the given byte order, without a byte order mark.
std::string decode_utf16(std::string_view bytes, bool big_endian);

// UTF-32 in the given byte order, without a byte order mark: each four bytes that are not
// a Unicode scalar value, and a shorter rest at the end, become one U+FFFD.
std::string decode_utf32(std::string_view bytes, bool big_endian);

// A single-byte encoding: ASCII, and upper, the code points of bytes 0x80 to 0xFF (0 where
// a byte means nothing).
std::string decode_single_byte(std::string_view bytes, const char16_t (&upper)[128]);

// x-user-defined: ASCII, and bytes 0x80 to 0xFF as U+F780 to U+F7FF.
std::string decode_x_user_defined(std::string_view bytes);

// gb18030, which also reads GBK: one, two and four bytes.
std::string decode_gb18030(std::string_view bytes);

// Big5 with the Hong Kong supplement.
std::string decode_big5(std::string_view bytes);

// EUC-JP, with JIS X 0212 in its three-byte form.
std::string decode_euc_jp(std::string_view bytes);

// ISO-2022-JP: ASCII, JIS X 0201 Roman and katakana, and JIS X 0208, switched by escape
// sequences.
std::string decode_iso_2022_jp(std::string_view bytes);

// Shift_JIS as Windows has it (code page 932).
std::string decode_shift_jis(std::string_view bytes);

// EUC-KR as Windows has it (code page 949, the Unified Hangul Code).
std::string decode_euc_kr(std::string_view bytes);

}  // namespace piclink

#pragma once

#include <string_view>

namespace piclink {

// Windows code page numbers that decoding treats specially.
inline constexpr unsigned code_page_utf16le = 1200;
inline constexpr unsigned code_page_utf16be = 1201;
inline constexpr unsigned code_page_utf8 = 65001;

// The Windows code page for a charset name as charset_of gives it (lower case): its IANA
// name, a common alias, or a Windows spelling such as cp1252. Plain "utf-16" is
// little-endian unless a byte order mark says otherwise. 0 when Windows has no code page
// for it.
unsigned code_page_for(std::string_view charset);

}  // namespace piclink

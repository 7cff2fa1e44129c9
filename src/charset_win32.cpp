// Reply decoding through the Windows code page conversions.

#include <climits>
#include <stdexcept>

#include "charset_converter.hpp"
#include "code_page.hpp"
#include "unicode.hpp"
#include "win32.hpp"

namespace piclink {
namespace {

// Code pages whose conversion takes no flags, so cannot report invalid input.
bool takes_no_flags(unsigned code_page) {
  return (code_page >= 50220 && code_page <= 50229) || code_page == 52936 ||
         (code_page >= 57002 && code_page <= 57011) || code_page == 65000 || code_page == 42;
}

// Converts bytes, all of them or none: false when the code page finds them invalid.
bool convert_strictly(unsigned code_page, std::string_view bytes, std::wstring& out) {
  const DWORD flags = takes_no_flags(code_page) ? 0 : MB_ERR_INVALID_CHARS;
  const int length = static_cast<int>(bytes.size());
  const int needed = MultiByteToWideChar(code_page, flags, bytes.data(), length, nullptr, 0);
  if (needed <= 0) return false;
  const std::size_t used = out.size();
  out.resize(used + static_cast<std::size_t>(needed));
  MultiByteToWideChar(code_page, flags, bytes.data(), length, out.data() + used, needed);
  return true;
}

// Decodes body, which is no longer than a reply may be, from a code page that Windows
// converts. A character that does not decode becomes U+FFFD for its first byte, and
// decoding goes on with the next byte.
std::wstring decode_code_page(std::string_view body, unsigned code_page) {
  if (body.size() > static_cast<std::size_t>(INT_MAX)) throw std::length_error("reply too long");
  std::wstring out;
  if (convert_strictly(code_page, body, out)) return out;
  CPINFO info{};
  if (takes_no_flags(code_page) || !GetCPInfo(code_page, &info) || info.MaxCharSize > 2) {
    // No way to tell the bad characters apart: take the system's own substitutes.
    const int length = static_cast<int>(body.size());
    const int needed = MultiByteToWideChar(code_page, 0, body.data(), length, nullptr, 0);
    out.assign(static_cast<std::size_t>(needed > 0 ? needed : 0), L'\0');
    MultiByteToWideChar(code_page, 0, body.data(), length, out.data(), needed);
    return out;
  }
  // Rare, as it takes a broken reply: one character at a time.
  for (std::size_t i = 0; i < body.size();) {
    const bool lead = info.MaxCharSize == 2 && i + 1 < body.size() &&
                      IsDBCSLeadByteEx(code_page, static_cast<BYTE>(body[i]));
    const std::size_t length = lead ? 2 : 1;
    if (convert_strictly(code_page, body.substr(i, length), out)) {
      i += length;
    } else {
      out += L'\uFFFD';
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string convert_to_utf8(std::string_view body, std::string_view charset) {
  const unsigned code_page = code_page_for(charset);
  if (code_page == code_page_utf16le || code_page == code_page_utf16be) {
    // Windows converts UTF-16 only as its own wide text.
    const byte_order order = charset == "utf-16"              ? byte_order::from_bom
                             : code_page == code_page_utf16be ? byte_order::big_endian
                                                              : byte_order::little_endian;
    return utf16_to_utf8(body, order);
  }
  if (code_page == 0 || code_page == code_page_utf8 || !IsValidCodePage(code_page)) {
    return sanitize_utf8(body);
  }
  return to_utf8(decode_code_page(body, code_page));
}

}  // namespace piclink

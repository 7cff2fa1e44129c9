/*
 * Finds a code page for a charset name in up to three steps: the exact aliases, then the ISO 8859
 * prefixes, then the Windows prefixes. A number read after a prefix counts only if a table lists
 * it, so a well-formed but unlisted number gives 0, just as an unknown name does. Names are
 * compared exactly, so the caller has to pass them in lower case.
 */
#include "code_page.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace piclink {
namespace {

// Names that are not a prefix and a code page number.
constexpr std::array<std::pair<std::string_view, unsigned>, 45> aliases{{
    {"utf-8", code_page_utf8},
    {"utf8", code_page_utf8},
    {"utf-16", code_page_utf16le},
    {"utf-16le", code_page_utf16le},
    {"utf-16be", code_page_utf16be},
    {"utf-7", 65000},
    {"us-ascii", 20127},
    {"ascii", 20127},
    {"ansi_x3.4-1968", 20127},
    {"iso646-us", 20127},
    {"latin1", 28591},
    {"l1", 28591},
    {"latin2", 28592},
    {"l2", 28592},
    {"latin3", 28593},
    {"latin4", 28594},
    {"cyrillic", 28595},
    {"arabic", 28596},
    {"greek", 28597},
    {"hebrew", 28598},
    {"latin5", 28599},
    {"latin7", 28603},
    {"latin-9", 28605},
    {"latin9", 28605},
    {"tis-620", 874},
    {"shift_jis", 932},
    {"shift-jis", 932},
    {"sjis", 932},
    {"ms_kanji", 932},
    {"windows-31j", 932},
    {"euc-jp", 20932},
    {"iso-2022-jp", 50220},
    {"gbk", 936},
    {"gb2312", 936},
    {"euc-cn", 936},
    {"gb18030", 54936},
    {"big5", 950},
    {"euc-kr", 949},
    {"ks_c_5601-1987", 949},
    {"iso-2022-kr", 50225},
    {"koi8-r", 20866},
    {"koi8-u", 21866},
    {"macintosh", 10000},
    {"x-mac-roman", 10000},
    {"x-mac-cyrillic", 10007},
}};

// The Windows code pages that are also known by their number alone.
constexpr std::array<unsigned, 30> numbered{
    437, 737, 775, 850, 852, 855, 857,  858,  860,  861,  862,  863,  864,  865,  866,
    869, 874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};

// The parts of ISO 8859 that Windows has, by part number, and their code pages.
constexpr std::array<std::pair<unsigned, unsigned>, 11> iso_8859_parts{{
    {1, 28591},
    {2, 28592},
    {3, 28593},
    {4, 28594},
    {5, 28595},
    {6, 28596},
    {7, 28597},
    {8, 28598},
    {9, 28599},
    {13, 28603},
    {15, 28605},
}};

// The number that makes up all of text, or 0.
unsigned number(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: "1252x" parses as 1252 but stops before the x, and a number too large
  // for unsigned sets error. Empty text sets error as well.
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// The number after the first of prefixes that starts name, or 0.
template <std::size_t count>
unsigned number_after(std::string_view name, const std::array<std::string_view, count>& prefixes) {
  for (const std::string_view prefix : prefixes) {
    // The first prefix that fits decides, even when no number follows it: "iso-8859-" gives 0.
    if (name.substr(0, prefix.size()) == prefix) return number(name.substr(prefix.size()));
  }
  return 0;
}

}  // namespace

unsigned code_page_for(std::string_view charset) {
  // Aliases come first because some of them also start with a Windows prefix: "windows-31j" would
  // otherwise fail on "31j", and "ms_kanji" on "_kanji".
  for (const auto& [name, code_page] : aliases) {
    if (name == charset) return code_page;
  }
  static constexpr std::array<std::string_view, 3> iso_prefixes{"iso-8859-", "iso8859-",
                                                                "iso_8859-"};
  if (const unsigned part = number_after(charset, iso_prefixes)) {
    for (const auto& [known, code_page] : iso_8859_parts) {
      if (known == part) return code_page;
    }
    // A part with no entry, such as 16, ends the search here.
    return 0;
  }
  static constexpr std::array<std::string_view, 5> windows_prefixes{"windows-", "x-cp", "cp", "ibm",
                                                                    "ms"};
  const unsigned code_page = number_after(charset, windows_prefixes);
  // One search covers both failures: 0 is not in numbered, and neither is the 99999 of "cp99999".
  const bool known = std::find(numbered.begin(), numbered.end(), code_page) != numbered.end();
  return known ? code_page : 0;
}

}  // namespace piclink

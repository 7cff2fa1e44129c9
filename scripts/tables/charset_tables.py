#!/usr/bin/env python3
"""Writes the tables of piclink's reply decoders as C++, one file for each family of
decoders: tables_single_byte.cpp, tables_japanese.cpp, tables_chinese.cpp and
tables_korean.cpp in DIRECTORY (src/charset; src/charset/tables.hpp declares them).

Usage: charset_tables.py DIRECTORY

The decoders follow the WHATWG Encoding Standard; its indexes (pointer to code point) are
rebuilt here from the codecs of the Python that runs this, with the places where a codec
and the standard differ patched to the standard, each patch noted where it is made. A
digest of every table is checked before anything is written, so a Python whose codecs read
differently writes nothing instead of changing what piclink decodes.
"""

import codecs
import hashlib
import os
import sys

from generated_source import head, python_version, write_whole

# The single-byte encodings: the C++ name of each table and the codec it comes from.
SINGLE_BYTE = [
    ("ibm866", "cp866"),
    ("iso_8859_2", "iso8859_2"),
    ("iso_8859_3", "iso8859_3"),
    ("iso_8859_4", "iso8859_4"),
    ("iso_8859_5", "iso8859_5"),
    ("iso_8859_6", "iso8859_6"),
    ("iso_8859_7", "iso8859_7"),
    ("iso_8859_8", "iso8859_8"),
    ("iso_8859_10", "iso8859_10"),
    ("iso_8859_13", "iso8859_13"),
    ("iso_8859_14", "iso8859_14"),
    ("iso_8859_15", "iso8859_15"),
    ("iso_8859_16", "iso8859_16"),
    ("koi8_r", "koi8_r"),
    ("koi8_u", "koi8_u"),
    ("macintosh", "mac_roman"),
    ("windows_874", "cp874"),
    ("windows_1250", "cp1250"),
    ("windows_1251", "cp1251"),
    ("windows_1252", "cp1252"),
    ("windows_1253", "cp1253"),
    ("windows_1254", "cp1254"),
    ("windows_1255", "cp1255"),
    ("windows_1256", "cp1256"),
    ("windows_1257", "cp1257"),
    ("windows_1258", "cp1258"),
    ("x_mac_cyrillic", "mac_cyrillic"),
]

# Where the standard maps a single byte that the codec does not, or maps it otherwise.
SINGLE_BYTE_PATCHES = {
    # KOI8-U as browsers read it (the "koi8-ru" label is the same encoding): 0xAE and 0xBE
    # are the Belarusian short u, where the codec has box drawings.
    "koi8_u": {0xAE: 0x045E, 0xBE: 0x040E},
    # Windows itself maps 0xCA, which the codec leaves out.
    "windows_1255": {0xCA: 0x05BA},
}

# The standard's pointer ranges.
JIS0208_SIZE = 94 * 94        # the rows of JIS X 0208, also as Shift_JIS reaches them
JIS0208_IBM_FIRST = 10716     # IBM's extensions, past Shift_JIS's user-defined rows
JIS0208_IBM_END = 11104
GB18030_SIZE = 126 * 190      # two bytes
GB18030_LAST_BMP = 39419      # four bytes, below U+10000
BIG5_FIRST = 942              # Big5: the first pointer the standard maps (0x87 0x40)
BIG5_SIZE = 126 * 157
BIG5_STANDARD_FIRST = (0xA1 - 0x81) * 157
EUC_KR_SIZE = 126 * 190

# Big5's characters that Hong Kong's 2008 supplement added at 0x87 0x7A to 0x87 0xDF, from
# pointer 1000 on; the codec knows the supplement's 2004 edition only.
HKSCS_2008 = [
    0x3875, 0x21D53, 0x2369E, 0x26021, 0x3EEC, 0x258DE, 0x3AF5, 0x7AFC, 0x9F97, 0x24161,
    0x2890D, 0x231EA, 0x20A8A, 0x2325E, 0x430A, 0x8484, 0x9F96, 0x942F, 0x4930, 0x8613,
    0x5896, 0x974A, 0x9218, 0x79D0, 0x7A32, 0x6660, 0x6A29, 0x889D, 0x744C, 0x7BC5,
    0x6782, 0x7A2C, 0x524F, 0x9046, 0x34E6, 0x73C4, 0x25DB9, 0x74C6, 0x9FC7, 0x57B3,
    0x492F, 0x544C, 0x4131, 0x2368E, 0x5818, 0x7A72, 0x27B65, 0x8B8F, 0x46AE, 0x26E88,
    0x4181, 0x25D99, 0x7BAE, 0x224BC, 0x9FC8, 0x224C1, 0x224C9, 0x224CC, 0x9FC9, 0x8504,
    0x235BB, 0x40B4, 0x9FCA, 0x44E1, 0x2ADFF, 0x62C1, 0x706E, 0x9FCB,
]

# gb18030's two-byte characters that GB 18030-2022 moved out of the Private Use Area, as
# the standard adopted them (the Unicode Technical Committee's recommendation); the codec
# has the 2005 edition's PUA code points.
GB18030_2022 = {
    0xA6D9: 0xFE10, 0xA6DA: 0xFE12, 0xA6DB: 0xFE11, 0xA6DC: 0xFE13, 0xA6DD: 0xFE14,
    0xA6DE: 0xFE15, 0xA6DF: 0xFE16, 0xA6EC: 0xFE17, 0xA6ED: 0xFE18, 0xA6F3: 0xFE19,
    0xFE59: 0x9FB4, 0xFE61: 0x9FB5, 0xFE66: 0x9FB6, 0xFE67: 0x9FB7, 0xFE6D: 0x9FB8,
    0xFE7E: 0x9FB9, 0xFE90: 0x9FBA, 0xFEA0: 0x9FBB,
}

# The digest of all the tables as piclink ships them.
EXPECTED_DIGEST = "302f7ba4c4fa69b022f944930625f75dc91a2a0d661379f1fbfd54b7c7dbecf4"


def decode(data, codec):
    """The one code point that data decodes to with codec, or None."""
    try:
        text = data.decode(codec)
    except UnicodeDecodeError:
        return None
    return ord(text) if len(text) == 1 else None


def single_byte(name, codec):
    table = []
    for byte in range(0x80, 0x100):
        code_point = decode(bytes([byte]), codec)
        if code_point is None and name.startswith("windows_") and byte < 0xA0:
            # The Windows code pages' unused bytes in 0x80..0x9F are the C1 controls of the
            # same value in the standard (Windows maps them so); the codecs leave them out.
            code_point = byte
        table.append(SINGLE_BYTE_PATCHES.get(name, {}).get(byte, code_point))
    return table


def shift_jis_bytes(pointer):
    lead, trail = divmod(pointer, 188)
    return bytes([lead + (0x81 if lead < 0x1F else 0xC1), trail + (0x40 if trail < 0x3F else 0x41)])


def jis0208():
    """index jis0208, apart from Shift_JIS's user-defined rows (8836 to 10715), which the
    decoder maps to the Private Use Area itself. Windows' code page 932 is JIS X 0208 with
    the NEC and IBM extensions, as the standard has it; only its two-byte characters count
    (its single bytes 0xA0 and 0xFD to 0xFF are not the standard's)."""
    main = [decode(shift_jis_bytes(pointer), "cp932") for pointer in range(JIS0208_SIZE)]
    ibm = [decode(shift_jis_bytes(pointer), "cp932")
           for pointer in range(JIS0208_IBM_FIRST, JIS0208_IBM_END)]
    return main, ibm


def jis0212():
    """index jis0212, from EUC-JP's three-byte form."""
    table = [decode(bytes([0x8F, 0xA1 + row, 0xA1 + cell]), "euc_jp")
             for row, cell in (divmod(pointer, 94) for pointer in range(JIS0208_SIZE))]
    # JIS X 0212's tilde (0x22 0x37) is the fullwidth tilde in the standard, where the
    # codec has the ASCII one.
    table[1 * 94 + 0x37 - 0x21] = 0xFF5E
    return table


def gb18030_pointer(two_bytes):
    lead, trail = divmod(two_bytes, 0x100)
    return (lead - 0x81) * 190 + trail - (0x40 if trail < 0x7F else 0x41)


def gb18030_two_bytes(pointer):
    lead, trail = divmod(pointer, 190)
    return bytes([lead + 0x81, trail + (0x40 if trail < 0x3F else 0x41)])


def gb18030_four_bytes(pointer):
    first, rest = divmod(pointer, 10 * 126 * 10)
    second, rest = divmod(rest, 126 * 10)
    third, fourth = divmod(rest, 10)
    return bytes([first + 0x81, second + 0x30, third + 0x81, fourth + 0x30])


def gb18030():
    table = [decode(gb18030_two_bytes(pointer), "gb18030") for pointer in range(GB18030_SIZE)]
    for two_bytes, code_point in GB18030_2022.items():
        table[gb18030_pointer(two_bytes)] = code_point
    # 0xA3 0xA0 is the ideographic space in the standard, for deployed content; the codec
    # has the PUA code point U+E5E5.
    table[gb18030_pointer(0xA3A0)] = 0x3000
    # GB 18030-2005 gave 0xA8 0xBC the code point U+1E3F, which the 2000 edition had at the
    # four bytes 0x81 0x35 0xF4 0x37, and swapped in the PUA one (U+E7C7); the codec has
    # the 2000 edition's pair.
    table[gb18030_pointer(0xA8BC)] = 0x1E3F
    return table


def gb18030_ranges():
    """index gb18030 ranges below U+10000: the pointers where the four-byte sequences start
    a new run of consecutive code points, with each run's first code point. The decoder
    maps pointer 7457 (0x81 0x35 0xF4 0x37) to U+E7C7 itself, as the standard does (the
    2005 edition's swap, above), so the codec's U+1E3F there, which continues its run, is
    what the table needs."""
    ranges = []
    previous = None
    for pointer in range(GB18030_LAST_BMP + 1):
        code_point = decode(gb18030_four_bytes(pointer), "gb18030")
        if code_point is None:
            raise SystemExit(f"gb18030 pointer {pointer} does not decode")
        if previous is None or code_point != previous + 1:
            ranges.append((pointer, code_point))
        previous = code_point
    return ranges


def big5_bytes(pointer):
    lead, trail = divmod(pointer, 157)
    return bytes([lead + 0x81, trail + (0x40 if trail < 0x3F else 0x62)])


def in_hong_kong_area(pointer):
    """Whether pointer lies where Big5 has the Hong Kong supplement's characters rather
    than the Windows code page's: below the standard Big5 rows, in 0xC6 0xA1 to 0xC8 0xFE,
    and from 0xF9 0xD6 on."""
    return (pointer < BIG5_STANDARD_FIRST
            or (0xC6 - 0x81) * 157 + 0xA1 - 0x62 <= pointer < (0xC9 - 0x81) * 157
            or pointer >= (0xF9 - 0x81) * 157 + 0xD6 - 0x62)


def big5():
    """index Big5 from BIG5_FIRST on: the Hong Kong supplement (big5hkscs) in its areas,
    elsewhere Windows' code page 950, whose symbols in rows 0xA1 and 0xA2 are the
    standard's (big5hkscs follows the older Big5 table there)."""
    table = []
    for pointer in range(BIG5_FIRST, BIG5_SIZE):
        data = big5_bytes(pointer)
        code_point = None
        if not in_hong_kong_area(pointer):
            code_point = decode(data, "cp950")
            if code_point is not None and 0xE000 <= code_point <= 0xF8FF:
                code_point = None  # the code page's user-defined characters
        if code_point is None:
            code_point = decode(data, "big5hkscs")
        table.append(code_point)
    for offset, code_point in enumerate(HKSCS_2008):
        table[1000 + offset - BIG5_FIRST] = code_point
    # The control pictures at 0xA3 0xC0 to 0xA3 0xE0, which neither codec has.
    for offset in range(0x20):
        table[(0xA3 - 0x81) * 157 + 0xC0 - 0x62 + offset - BIG5_FIRST] = 0x2400 + offset
    table[(0xA3 - 0x81) * 157 + 0xE0 - 0x62 - BIG5_FIRST] = 0x2421
    # The four pointers that stand for two code points each (0x88 0x62, 0x88 0x64, 0x88 0xA3,
    # 0x88 0xA5) are the decoder's; the index holds their first code point.
    for pointer, code_point in ((1133, 0xCA), (1135, 0xCA), (1164, 0xEA), (1166, 0xEA)):
        table[pointer - BIG5_FIRST] = code_point
    return table


def euc_kr():
    """index EUC-KR: KS X 1001 with the Unified Hangul Code, which is Windows' code page 949."""
    return [decode(bytes([0x81 + lead, 0x41 + trail]), "cp949")
            for lead, trail in (divmod(pointer, 190) for pointer in range(EUC_KR_SIZE))]


def bmp(name, table):
    """table's code points as 16-bit values, 0 for none; all must be below U+10000."""
    values = [code_point or 0 for code_point in table]
    if any(value > 0xFFFF for value in values):
        raise SystemExit(f"{name} has a code point beyond U+FFFF")
    return values


def cpp_array(element, name, values, size_name=None):
    lines = []
    for start in range(0, len(values), 12):
        lines.append("    " + ", ".join(f"0x{value:04X}" for value in values[start:start + 12]) + ",")
    if size_name is None:
        return f"const {element} {name}[{len(values)}] = {{\n" + "\n".join(lines) + "\n};\n"
    return (f"const {element} {name}[{size_name}] = {{\n" + "\n".join(lines) + "\n};\n"
            f"static_assert({size_name} == {len(values)});\n")


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: charset_tables.py DIRECTORY")
    directory = sys.argv[1]
    for _, codec in SINGLE_BYTE:
        codecs.lookup(codec)

    files = {}  # each file's name and its tables, in the order they are digested
    digest = hashlib.sha256()

    def add(family, element, name, values, size_name=None):
        digest.update(name.encode() + b"=" + ",".join(map(str, values)).encode() + b";")
        files.setdefault(f"tables_{family}.cpp", []).append(
            cpp_array(element, name, values, size_name))

    for name, codec in SINGLE_BYTE:
        add("single_byte", "char16_t", name, bmp(name, single_byte(name, codec)))

    main_rows, ibm_rows = jis0208()
    add("japanese", "char16_t", "jis0208", bmp("jis0208", main_rows), "jis0208_size")
    add("japanese", "char16_t", "jis0208_ibm", bmp("jis0208_ibm", ibm_rows), "jis0208_ibm_size")
    add("japanese", "char16_t", "jis0212", bmp("jis0212", jis0212()), "jis0212_size")
    add("chinese", "char16_t", "gb18030", bmp("gb18030", gb18030()), "gb18030_size")

    ranges = gb18030_ranges()
    add("chinese", "std::uint16_t", "gb18030_range_pointers", [pointer for pointer, _ in ranges],
        "gb18030_range_count")
    add("chinese", "char16_t", "gb18030_range_code_points",
        bmp("gb18030 ranges", [cp for _, cp in ranges]), "gb18030_range_count")

    big5_table = big5()
    add("chinese", "char16_t", "big5", [(code_point or 0) & 0xFFFF for code_point in big5_table],
        "big5_size")
    beyond = [(code_point or 0) >> 16 for code_point in big5_table]
    if any(plane not in (0, 2) for plane in beyond):
        raise SystemExit("big5 has a code point beyond the BMP outside plane 2")
    bitmap = [0] * ((len(beyond) + 7) // 8)
    for index, plane in enumerate(beyond):
        if plane:
            bitmap[index // 8] |= 1 << (index % 8)
    add("chinese", "std::uint8_t", "big5_plane_2", bitmap, "big5_plane_2_size")
    add("korean", "char16_t", "euc_kr", bmp("euc_kr", euc_kr()), "euc_kr_size")

    if digest.hexdigest() != EXPECTED_DIGEST:
        raise SystemExit(
            f"charset_tables.py: this Python's codecs ({sys.version.split()[0]}) give other "
            f"tables than piclink's (digest {digest.hexdigest()}); check what changed and "
            f"update the patches or the expected digest")
    sources = (f"From the codecs of Python {python_version()}, patched where they and the "
               "WHATWG Encoding Standard differ.",
               f"The SHA-256 of all the charset tables, checked as they are generated: "
               f"{EXPECTED_DIGEST}")
    for name, tables in files.items():
        parts = [head("charset_tables.py", *sources), '#include "charset/tables.hpp"\n',
                 "namespace piclink::charset_tables {\n", *tables,
                 "}  // namespace piclink::charset_tables\n"]
        write_whole(os.path.join(directory, name), "\n".join(parts))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the tables of the columns a code point takes on a terminal as C++
(src/text/column_tables.cpp; src/text/column_tables.hpp declares them).

Usage: column_tables.py OUTPUT

The data is the unicodedata module of the Python that runs this. A code point takes no
column when it is a nonspacing or enclosing mark (Mn, Me), a format character (Cf) but the
soft hyphen, or a Hangul vowel or final jamo (Hangul_Syllable_Type V and T, which are
exactly the characters named HANGUL JUNGSEONG and HANGUL JONGSEONG); it takes two when its
East Asian Width is W or F, which holds every emoji shown as emoji by default. Unassigned
code points (noncharacters aside) between two ranges of a kind belong to it, and the emoji
block at U+1FA70 and the ideograph planes 2 and 3 are wide throughout, so that characters
added in a later Unicode version are counted alike.
"""

import sys
import unicodedata

from generated_source import head, python_version, write_whole

LAST_CODE_POINT = 0x10FFFF
# Below this code point every character takes one column (the soft hyphen is the only
# format character there): the code answers without the tables, so neither may hold one
# (src/text/column_tables.hpp).
FIRST_IN_TABLES = 0x300
ZERO, ONE, TWO = 0, 1, 2
# Wide whatever is assigned in them: the emoji block Symbols and Pictographs Extended-A,
# and planes 2 and 3 but for their noncharacters.
WIDE_THROUGHOUT = [(0x1FA70, 0x1FAFF), (0x20000, 0x2FFFD), (0x30000, 0x3FFFD)]


def noncharacter(code_point):
    return 0xFDD0 <= code_point <= 0xFDEF or code_point & 0xFFFE == 0xFFFE


def columns(code_point):
    """The columns of an assigned code point, or None for an unassigned one."""
    character = chr(code_point)
    category = unicodedata.category(character)
    # Checked first: for an unassigned code point, unicodedata's East Asian Width is not
    # Unicode's default.
    if category == "Cn":
        return None
    if category in ("Mn", "Me") or (category == "Cf" and code_point != 0xAD):
        return ZERO
    if unicodedata.name(character, "").startswith(("HANGUL JUNGSEONG ", "HANGUL JONGSEONG ")):
        return ZERO
    if unicodedata.east_asian_width(character) in ("W", "F"):
        return TWO
    return ONE


def columns_per_code_point():
    table = [columns(code_point) for code_point in range(LAST_CODE_POINT + 1)]
    # Each run of unassigned code points takes the kind of its neighbours where both are of
    # one kind, zero or two columns; a noncharacter ends a run and is never filled.
    code_point = 0
    while code_point <= LAST_CODE_POINT:
        if table[code_point] is not None or noncharacter(code_point):
            code_point += 1
            continue
        first = code_point
        while (code_point <= LAST_CODE_POINT and table[code_point] is None
               and not noncharacter(code_point)):
            code_point += 1
        before = table[first - 1] if first > 0 else None
        after = table[code_point] if code_point <= LAST_CODE_POINT else None
        if before == after and before in (ZERO, TWO):
            table[first:code_point] = [before] * (code_point - first)
    for first, last in WIDE_THROUGHOUT:
        for code_point in range(first, last + 1):
            if table[code_point] is None:
                table[code_point] = TWO
    return [ONE if value is None else value for value in table]


def ranges(table, kind):
    """The inclusive ranges of code points whose columns are kind, ascending."""
    result = []
    for code_point, value in enumerate(table):
        if value != kind:
            continue
        if result and result[-1][1] == code_point - 1:
            result[-1][1] = code_point
        else:
            result.append([code_point, code_point])
    return result


def check(zero, two):
    """What unicode.cpp relies on: ascending ranges that neither touch nor overlap and no
    code point below FIRST_IN_TABLES (the tables cannot share one, as each code point has
    one width); and the widths of a few characters that the tables exist for."""
    for name, table in (("zero_width", zero), ("double_width", two)):
        for (first, last), (next_first, _) in zip(table, table[1:]):
            if not first <= last < next_first - 1:
                raise SystemExit(f"column_tables.py: {name} is not ascending at {first:X}")
        if table and table[0][0] < FIRST_IN_TABLES:
            raise SystemExit(f"column_tables.py: {name} holds U+{table[0][0]:04X}")

    def in_table(table, code_point):
        return any(first <= code_point <= last for first, last in table)

    # Combining acute, zero width joiner, variation selector 16, a jungseong; a CJK
    # ideograph, a Hangul syllable, a fullwidth letter, an emoji, an ideograph of plane 2.
    for code_point in (0x301, 0x200D, 0xFE0F, 0x1161):
        if not in_table(zero, code_point) or in_table(two, code_point):
            raise SystemExit(f"column_tables.py: U+{code_point:04X} does not take 0 columns")
    for code_point in (0x65E5, 0xD55C, 0xFF21, 0x1F431, 0x20000):
        if not in_table(two, code_point) or in_table(zero, code_point):
            raise SystemExit(f"column_tables.py: U+{code_point:04X} does not take 2 columns")


def cpp_table(name, table):
    items = [f"{{0x{first:X}, 0x{last:X}}}," for first, last in table]
    lines = [f"constexpr code_point_range {name}[] = {{"]
    line = "   "
    for item in items:
        if len(line) + 1 + len(item) > 100:
            lines.append(line)
            line = "   "
        line += " " + item
    lines.append(line)
    lines.append("};")
    return "\n".join(lines)


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: column_tables.py OUTPUT")
    output = sys.argv[1]
    table = columns_per_code_point()
    zero, two = ranges(table, ZERO), ranges(table, TWO)
    check(zero, two)
    parts = [
        head("column_tables.py", f"From the unicodedata of Python {python_version()} "
             f"(Unicode {unicodedata.unidata_version})."),
        '#include "text/column_tables.hpp"',
        "",
        "namespace piclink::column_tables {",
        "namespace {",
        "",
        cpp_table("zero_width_table", zero),
        "",
        cpp_table("double_width_table", two),
        "",
        "static_assert(zero_width_table[0].first >= first_in_tables &&",
        "              double_width_table[0].first >= first_in_tables);",
        "",
        "}  // namespace",
        "",
        "std::span<const code_point_range> zero_width() { return zero_width_table; }",
        "std::span<const code_point_range> double_width() { return double_width_table; }",
        "",
        "}  // namespace piclink::column_tables",
        "",
    ]
    write_whole(output, "\n".join(parts))


if __name__ == "__main__":
    main()

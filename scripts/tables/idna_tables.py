#!/usr/bin/env python3
"""Writes the Unicode tables of piclink's international host names as C++
(src/idna/tables_data.cpp; src/idna/tables.hpp declares them).

Usage: idna_tables.py IDNA_DIR OUTPUT

IDNA_DIR is the folder of the idna Python package (Debian's python3-idna), whose
uts46data.py holds the UTS #46 mapping table and idnadata.py the joining types. The bidi
classes, combining classes, marks and canonical decompositions come from the unicodedata
module of the Python that runs this. Where the two know different Unicode versions, a code
point that the interpreter's version has not assigned is disallowed, so the tables never
pair a mapping with properties that are not there.
"""

import importlib.util
import sys
import unicodedata

from generated_source import head, python_version, write_whole

LAST_CODE_POINT = 0x10FFFF
HANGUL_SYLLABLES = range(0xAC00, 0xD7A4)

# The UTS #46 statuses under the options piclink always uses: non-transitional processing
# keeps the deviations (ß, ς, ZWJ, ZWNJ) as they are, and UseSTD3ASCIIRules disallows both
# kinds of STD3 status.
STATUS = {"V": "valid", "D": "valid", "M": "mapped", "I": "ignored", "X": "disallowed",
          "3": "disallowed"}

BIDI_CLASSES = {"L", "R", "AL", "AN", "EN", "ES", "CS", "ET", "ON", "BN", "NSM"}
JOINING_TYPES = {"L": "left", "D": "dual", "R": "right", "T": "transparent"}


def load(directory, name):
    """The module name.py from directory, without its package and without a bytecode cache."""
    sys.dont_write_bytecode = True
    found = importlib.util.spec_from_file_location(name, f"{directory}/{name}.py")
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def assigned(code_point):
    return unicodedata.category(chr(code_point)) != "Cn"


def version(text):
    return tuple(int(part) for part in text.split("."))


def mapping_per_code_point(rows):
    """(status, mapping) of each code point, mapping a tuple of code points or None."""
    table = []
    for index, row in enumerate(rows):
        end = rows[index + 1][0] if index + 1 < len(rows) else LAST_CODE_POINT + 1
        status = STATUS[row[1]]
        mapping = tuple(map(ord, row[2])) if status == "mapped" else None
        for code_point in range(row[0], end):
            known = assigned(code_point) and all(map(assigned, mapping or ()))
            table.append((status, mapping) if known or status == "disallowed"
                         else ("disallowed", None))
    assert len(table) == LAST_CODE_POINT + 1
    return table


def runs(values):
    """(first code point, value) of each run of equal values."""
    result = []
    for code_point, value in enumerate(values):
        if not result or result[-1][1] != value:
            result.append((code_point, value))
    return result


def properties(code_point, joining_types):
    character = chr(code_point)
    bidi = unicodedata.bidirectional(character)
    joining = JOINING_TYPES.get(chr(joining_types.get(code_point, ord("U"))), "other")
    return (bidi if bidi in BIDI_CLASSES else "other", joining,
            unicodedata.combining(character), unicodedata.category(character)[0] == "M")


def canonical_decomposition(code_point):
    """The full canonical decomposition of code_point, or None if it has none."""
    fields = unicodedata.decomposition(chr(code_point)).split()
    if not fields or fields[0].startswith("<"):
        return None
    result = []
    for field in fields:
        part = int(field, 16)
        result.extend(canonical_decomposition(part) or (part,))
    return tuple(result)


def primary_composites():
    """((first, second), composite) for each pair that NFC composes, Hangul aside."""
    pairs = []
    for code_point in range(LAST_CODE_POINT + 1):
        fields = unicodedata.decomposition(chr(code_point)).split()
        if len(fields) == 2 and not fields[0].startswith("<") and \
                unicodedata.normalize("NFC", chr(code_point)) == chr(code_point):
            pairs.append(((int(fields[0], 16), int(fields[1], 16)), code_point))
    return sorted(pairs)


class Pool:
    """Code point sequences stored once each, one after another."""

    def __init__(self):
        self.code_points = []
        self.offsets = {}

    def add(self, sequence):
        if sequence not in self.offsets:
            self.offsets[sequence] = len(self.code_points)
            self.code_points.extend(sequence)
        offset = self.offsets[sequence]
        assert offset < 1 << 16 and len(sequence) < 1 << 8, "a pool outgrew its fields"
        return offset


def cpp_array(type_name, name, items, per_line):
    lines = [f"constexpr {type_name} {name}[] = {{"]
    for start in range(0, len(items), per_line):
        lines.append("    " + " ".join(item + "," for item in items[start:start + per_line]))
    lines.append("};")
    return "\n".join(lines)


def cp(code_point):
    return f"0x{code_point:X}"


def main():
    idna_dir, output = sys.argv[1:]
    uts46 = load(idna_dir, "uts46data")
    idnadata = load(idna_dir, "idnadata")
    package = load(idna_dir, "package_data")
    if version(unicodedata.unidata_version) != version(uts46.__version__):
        print(f"idna_tables.py: the mapping table is Unicode {uts46.__version__}, this "
              f"Python's unicodedata {unicodedata.unidata_version}: code points only one "
              "of them knows are disallowed", file=sys.stderr)

    mapping_pool = Pool()
    mapping_items = []
    for first, (status, mapping) in runs(mapping_per_code_point(uts46.uts46data)):
        offset = mapping_pool.add(mapping) if mapping else 0
        length = len(mapping) if mapping else 0
        mapping_items.append(f"{{{cp(first)}, status::{status}, {length}, {offset}}}")

    property_items = []
    values = (properties(code_point, idnadata.joining_types)
              for code_point in range(LAST_CODE_POINT + 1))
    for first, (bidi, joining, combining, mark) in runs(values):
        property_items.append(f"{{{cp(first)}, bidi_class::{bidi}, joining_type::{joining}, "
                              f"{combining}, {'true' if mark else 'false'}}}")

    decomposition_pool = Pool()
    decomposition_items = []
    for code_point in range(LAST_CODE_POINT + 1):
        decomposition = None if code_point in HANGUL_SYLLABLES else \
            canonical_decomposition(code_point)
        if decomposition:
            offset = decomposition_pool.add(decomposition)
            decomposition_items.append(f"{{{cp(code_point)}, {offset}, {len(decomposition)}}}")

    composition_items = [f"{{{cp(first)}, {cp(second)}, {cp(composite)}}}"
                         for (first, second), composite in primary_composites()]

    def text(name, pool):
        return cpp_array("char32_t", name, [cp(c) for c in pool.code_points], 10)

    parts = [
        head("idna_tables.py",
             "From the UTS #46 mapping table and the joining types of the idna package "
             f"{package.__version__} (Unicode {uts46.__version__}), and the unicodedata of "
             f"Python {python_version()} (Unicode {unicodedata.unidata_version})."),
        '#include "idna/tables.hpp"',
        "",
        "namespace piclink::idna_data {",
        "namespace {",
        "",
        cpp_array("mapping_run", "mapping_table", mapping_items, 3),
        text("mapping_code_points", mapping_pool),
        cpp_array("property_run", "property_table", property_items, 2),
        cpp_array("decomposition", "decomposition_table", decomposition_items, 4),
        text("decomposition_code_points", decomposition_pool),
        cpp_array("composition", "composition_table", composition_items, 3),
        "",
        "}  // namespace",
        "",
        "std::span<const mapping_run> mapping_runs() { return mapping_table; }",
        "std::u32string_view mapping_text() {",
        "  return {mapping_code_points, std::size(mapping_code_points)};",
        "}",
        "std::span<const property_run> property_runs() { return property_table; }",
        "std::span<const decomposition> decompositions() { return decomposition_table; }",
        "std::u32string_view decomposition_text() {",
        "  return {decomposition_code_points, std::size(decomposition_code_points)};",
        "}",
        "std::span<const composition> compositions() { return composition_table; }",
        "",
        "}  // namespace piclink::idna_data",
        "",
    ]
    write_whole(output, "\n".join(parts))


if __name__ == "__main__":
    main()

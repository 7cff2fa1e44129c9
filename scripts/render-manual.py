#!/usr/bin/env python3
"""Renders the reference manual, doc/piclink.md, to the man page doc/piclink.1.

    render-manual.py [--output FILE]

The markdown is the one source; the man page is made from it and committed beside it, so
that the packages need no Python (scripts/check-manual.sh checks that it is current). The
page's version is the project's, from CMakeLists.txt, and its date the one that the
markdown's first comment names (<!-- date: YYYY-MM-DD -->). The same input gives the same
bytes on every machine.

Only the markdown that the manual uses is understood:
  # title            the page's name, as "piclink(1)"
  ## Section         .SH, in capitals;  ### Subsection  .SS
  paragraphs         a line that ends in a backslash breaks the line there
  - item, 1. item    lists; an item goes on in lines indented by its marker's width, and a
                     blank line then an indented paragraph adds a paragraph to it
  | a | b |          tables: each row becomes a tagged paragraph, tagged by its first
                     cell; with more than two columns, each other cell is named by its
                     column's heading
  ``` fences         examples, kept as they are
  `code` **bold** *italic* [text](address) \\X (X kept as it is), inline
  <!-- comment -->   left out (it begins a line)
"""

import argparse
import pathlib
import re
import sys
import unicodedata

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCE = ROOT / "doc" / "piclink.md"
TARGET = ROOT / "doc" / "piclink.1"


def fail(message):
    sys.exit(f"render-manual: {message}")


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(\s*piclink\s+VERSION\s+([0-9.]+)", text)
    if not match:
        fail("CMakeLists.txt names no project version")
    return match.group(1)


def escape_char(char, code):
    """One character as troff text; in code, the characters groff would make typographic
    are kept ASCII, so that an example can be copied."""
    if char == "\\":
        return "\\e"
    if code:
        special = {"-": "\\-", "'": "\\(aq", "`": "\\(ga", "^": "\\(ha", "~": "\\(ti"}
        if char in special:
            return special[char]
    if ord(char) > 127:
        return f"\\[u{ord(char):04X}]"
    return char


def escape(text, code=False):
    return "".join(escape_char(char, code) for char in text)


INLINE = re.compile(
    r"(?P<code>`+)(?P<code_text>.+?)(?P=code)"
    r"|\*\*(?P<bold>.+?)\*\*"
    r"|\*(?P<italic>[^*\s](?:[^*]*[^*\s])?)\*"
    r"|\[(?P<link>[^\]]+)\]\((?P<address>[^)\s]+)\)"
    r"|\\(?P<literal>[\\`*_\[\]()#|.!-])",
    re.S,
)


def inline(text, font="R"):
    """Renders the inline markup of text; font is the font to return to after a span."""
    out = []
    position = 0
    for match in INLINE.finditer(text):
        out.append(escape(text[position : match.start()]))
        position = match.end()
        if match.group("code"):
            code = match.group("code_text")
            if code.startswith(" ") and code.endswith(" ") and code.strip():
                code = code[1:-1]
            # \% keeps groff from hyphenating a word of code.
            words = escape(code, code=True).replace(" ", " \\%").replace("\n", "\n\\%")
            out.append(f"\\fB\\%{words}\\f{font}")
        elif match.group("bold") is not None:
            out.append(f"\\fB{inline(match.group('bold'), 'B')}\\f{font}")
        elif match.group("italic") is not None:
            out.append(f"\\fI{inline(match.group('italic'), 'I')}\\f{font}")
        elif match.group("link") is not None:
            out.append(inline(match.group("link"), font))
        else:
            out.append(escape(match.group("literal")))
    out.append(escape(text[position:]))
    return "".join(out)


def guard(lines):
    """Keeps a text line that begins with a control character from being read as a
    request, and drops the blank lines that troff would print."""
    result = []
    for line in lines.split("\n"):
        line = line.rstrip()
        if not line:
            continue
        if line[0] in ".'":
            line = "\\&" + line
        result.append(line)
    return "\n".join(result)


def paragraph_text(lines):
    """A paragraph's lines as troff text; a trailing backslash breaks the line."""
    parts = []
    for line in lines:
        if line.endswith("\\") and not line.endswith("\\\\"):
            parts.append(line[:-1].rstrip() + "\n\x00BREAK\x00")
        else:
            parts.append(line)
    text = guard(inline("\n".join(parts)))
    return text.replace("\x00BREAK\x00", ".br")


def split_row(line):
    line = line.strip()
    if not (line.startswith("|") and line.endswith("|")):
        fail(f"a table row must begin and end with |: {line}")
    cells = re.split(r"(?<!\\)\|", line[1:-1])
    return [cell.strip().replace("\\|", "|") for cell in cells]


class Renderer:
    def __init__(self, lines):
        self.lines = lines
        self.at = 0
        self.out = []
        self.after_heading = True
        self.title = None
        self.section = None

    def emit(self, text):
        self.out.append(text)

    def paragraph_macro(self, macro=".PP"):
        if not self.after_heading or macro != ".PP":
            self.emit(macro)
        self.after_heading = False

    def peek(self):
        return self.lines[self.at] if self.at < len(self.lines) else None

    def render(self):
        while self.at < len(self.lines):
            line = self.lines[self.at]
            if not line.strip():
                self.at += 1
            elif line.startswith("<!--"):
                self.comment()
            elif line.startswith("#"):
                self.heading(line)
            elif line.startswith("```"):
                self.code_block(0)
            elif line.startswith("|"):
                self.table()
            elif re.match(r"(- |\d+\. )", line):
                self.list_block()
            else:
                self.paragraph()
        return self.out

    def comment(self):
        while (line := self.peek()) is not None:
            self.at += 1
            if "-->" in line:
                return
        fail("a comment is not closed")

    def heading(self, line):
        self.at += 1
        match = re.fullmatch(r"(#{1,3}) (.+)", line)
        if not match:
            fail(f"cannot read the heading: {line}")
        level, text = len(match.group(1)), match.group(2).strip()
        if level == 1:
            self.title = text
            return
        if level == 2:
            self.section = text
            self.emit(f'.SH "{inline(text.upper())}"')
        else:
            self.emit(f'.SS "{inline(text)}"')
        self.after_heading = True

    def paragraph(self):
        lines = []
        while True:
            line = self.peek()
            if line is None or not line.strip() or line.startswith(("#", "```", "|")):
                break
            if lines and re.match(r"(- |\d+\. )", line):
                break
            lines.append(line.strip())
            self.at += 1
        self.paragraph_macro()
        if self.section == "Name":
            name, _, what = " ".join(lines).partition(" - ")
            self.emit(f"{escape(name)} \\- {inline(what)}")
        else:
            self.emit(paragraph_text(lines))

    def code_block(self, indent):
        self.at += 1
        lines = []
        while True:
            line = self.peek()
            if line is None:
                fail("a code block is not closed")
            self.at += 1
            if line.strip() == "```":
                break
            lines.append(line[indent:] if line[:indent].strip() == "" else line.strip())
        self.paragraph_macro()
        self.emit(".RS 4\n.EX")
        for line in lines:
            text = escape(line, code=True)
            if text[:1] in (".", "'"):
                text = "\\&" + text
            self.emit(text)
        self.emit(".EE\n.RE")

    def table(self):
        rows = []
        while (line := self.peek()) is not None and line.startswith("|"):
            rows.append(split_row(line))
            self.at += 1
        if len(rows) < 3 or not all(re.fullmatch(r":?-+:?", cell) for cell in rows[1]):
            fail(f"a table needs a heading, a rule and rows: {rows[0]}")
        heading, body = rows[0], rows[2:]
        for row in body:
            if len(row) != len(heading):
                fail(f"a table row has {len(row)} cells, its heading {len(heading)}: {row}")
            self.paragraph_macro(".TP")
            self.emit(guard(inline(row[0])) if row[0] else "\\&")
            cells = [(heading[i], row[i]) for i in range(1, len(row)) if row[i]]
            for index, (name, cell) in enumerate(cells):
                if index:
                    self.emit(".br")
                named = f"\\fI{inline(name, 'I')}\\fR: " if len(row) > 2 and name else ""
                self.emit(guard(named + inline(cell)))

    def list_block(self):
        while (line := self.peek()) is not None:
            match = re.match(r"(- |(\d+)\. )", line)
            if not match:
                if not line.strip():
                    following = self.lines[self.at + 1] if self.at + 1 < len(self.lines) else ""
                    if re.match(r"(- |\d+\. )", following):
                        self.at += 1
                        continue
                break
            width = len(match.group(1))
            tag = "\\(bu" if match.group(2) is None else f"{match.group(2)}."
            self.at += 1
            self.list_item(tag, width, [line[width:].strip()])

    def list_item(self, tag, width, lines):
        indent = " " * width
        paragraphs = [lines]
        while (line := self.peek()) is not None:
            if line.startswith(indent) and line.strip():
                if line.strip().startswith("```"):
                    fail("a code block inside a list item is not supported")
                paragraphs[-1].append(line.strip())
                self.at += 1
            elif not line.strip():
                following = self.lines[self.at + 1] if self.at + 1 < len(self.lines) else ""
                if following.startswith(indent) and following.strip():
                    self.at += 1
                    paragraphs.append([])
                else:
                    break
            else:
                break
        for index, text in enumerate(paragraphs):
            self.paragraph_macro(f".IP {tag} {width}" if index == 0 else f'.IP "" {width}')
            self.emit(paragraph_text(text))


ASCII_FALLBACKS = {"\u2026": "...", "\u2013": "-", "\u2014": "--", "\u203a": ">", "\u00d7": "x",
                   "\u00a7": "S", "\u00df": "ss"}


def fallbacks(page):
    """Requests that give each character outside ASCII a stand-in where the output device
    has no glyph for it (a terminal in the C locale): the nearest ASCII, or its code point."""
    lines = ['.\\" Stand-ins for the characters that a terminal in the C locale cannot show.']
    for code in sorted({int(code, 16) for code in re.findall(r"\\\[u([0-9A-F]{4,6})\]", page)}):
        char = chr(code)
        plain = unicodedata.normalize("NFKD", char).encode("ascii", "ignore").decode()
        stand_in = ASCII_FALLBACKS.get(char, plain if plain.isalnum() else f"<U+{code:04X}>")
        lines.append(f".if !c\\[u{code:04X}] .char \\[u{code:04X}] {stand_in}")
    return lines


def render(source, date, version):
    renderer = Renderer(source.split("\n"))
    body = renderer.render()
    match = re.fullmatch(r"(\S+)\((\d)\)", renderer.title or "")
    if not match:
        fail('the manual must begin with a title such as "# piclink(1)"')
    name, section = match.groups()
    head = [
        f'.\\" Generated from doc/piclink.md by scripts/render-manual.py: edit that, not this.',
        f'.TH {name.upper()} {section} {date} "{name} {version}" "User Commands"',
    ]
    return "\n".join(head + fallbacks("\n".join(body)) + body) + "\n"


def main():
    parser = argparse.ArgumentParser(description="Renders doc/piclink.md to doc/piclink.1.")
    parser.add_argument("--output", type=pathlib.Path, default=TARGET)
    arguments = parser.parse_args()
    source = SOURCE.read_text(encoding="utf-8")
    date = re.search(r"<!-- date: (\d{4}-\d\d-\d\d) -->", source)
    if not date:
        fail("doc/piclink.md names no date (<!-- date: YYYY-MM-DD -->)")
    page = render(source, date.group(1), project_version())
    arguments.output.write_text(page, encoding="utf-8", newline="\n")


if __name__ == "__main__":
    main()

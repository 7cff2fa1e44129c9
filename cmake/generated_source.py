"""What the table generators share: writing a generated source file."""

import os


def write_whole(output, text):
    """Writes text to output whole or not at all, so a failed run leaves no table behind for
    make to trust."""
    with open(output + ".part", "w", encoding="utf-8", newline="\n") as file:
        file.write(text)
    os.replace(output + ".part", output)

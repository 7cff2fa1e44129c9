#pragma once

#include <cstdio>
#include <string_view>

namespace piclink {

// Writes UTF-8 text to stream and flushes it, so a reader sees it at once. On Windows,
// text bound for a console goes through the console's UTF-16 interface, so every
// character shows as itself whatever the console's code page; text bound for a file or a
// pipe is written as its UTF-8 bytes, as everywhere else.
void write_text(std::FILE* stream, std::string_view text);

}  // namespace piclink

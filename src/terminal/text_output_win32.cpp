// Console output on Windows.

#include "terminal/text_output.hpp"

#include <io.h>

#include <algorithm>
#include <cerrno>

#include "base/windows.hpp"

namespace piclink {
namespace {

// The console behind stream, or nullptr when the stream goes to a file or a pipe.
HANDLE console_of(std::FILE* stream) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// Writes UTF-16 text to a console in pieces it accepts, never splitting a surrogate pair;
// false if the console stopped taking it.
bool write_console(HANDLE console, std::wstring_view text) {
  constexpr std::size_t piece = 8192;
  while (!text.empty()) {
    std::size_t count = std::min(text.size(), piece);
    if (count < text.size() && IS_HIGH_SURROGATE(text[count - 1])) --count;
    DWORD written = 0;
    if (!WriteConsoleW(console, text.data(), static_cast<DWORD>(count), &written, nullptr) ||
        written == 0) {
      errno = EIO;
      return false;
    }
    text.remove_prefix(written);
  }
  return true;
}

}  // namespace

bool write_text(std::FILE* stream, std::string_view text) {
  if (const HANDLE console = console_of(stream)) {
    const bool flushed = std::fflush(stream) == 0;  // what the C library still holds goes first
    return write_console(console, to_wide(text)) && flushed;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  return std::fflush(stream) == 0 && written;
}

bool stream_is_open(std::FILE* stream) {
  const int descriptor = _fileno(stream);
  return descriptor >= 0 && _get_osfhandle(descriptor) != -1;
}

void let_writes_fail_without_signals() {}

}  // namespace piclink

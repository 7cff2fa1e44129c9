#include "terminal/console.hpp"

#include "base/windows.hpp"

namespace piclink {

void write_raw(const char* data, std::size_t size) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), data, static_cast<DWORD>(size), &written, nullptr);
}

bool stderr_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::size_t stderr_columns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

std::size_t columns_for_clearing() { return 0; }

// Ctrl-C and Ctrl-Break are handled where the process is set up (windows_startup), and the
// console cuts rows rather than rewrap them.
bool prepare_meter_row() { return false; }

held_signals::held_signals() = default;

held_signals::~held_signals() = default;

}  // namespace piclink

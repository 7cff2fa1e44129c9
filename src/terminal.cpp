#include "terminal.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "progress.hpp"
#include "text_output.hpp"
#include "unicode.hpp"

#ifdef _WIN32
#include "win32.hpp"
#else
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace piclink {
namespace {

// What an interrupt blanks on standard error's status line: the columns that may hold text
// (0 when it is blank) in the low 16 bits, and above them the rows that text has wrapped
// onto above the cursor. Read from a signal handler or another thread.
std::atomic<std::uint32_t> interrupt_erasure{0};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "read in a signal handler");

// Sets what an interrupt blanks: a text of columns columns with rows rows above the cursor.
void set_interrupt_erasure(std::size_t columns, std::size_t rows) {
  interrupt_erasure = static_cast<std::uint32_t>(std::min<std::size_t>(columns, 0xFFFF)) |
                      static_cast<std::uint32_t>(std::min<std::size_t>(rows, 0xFFFF)) << 16;
}

// Writes bytes to standard error through async-signal-safe calls only.
void write_raw(const char* data, std::size_t size) {
#ifdef _WIN32
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), data, static_cast<DWORD>(size), &written, nullptr);
#else
  while (size > 0) {
    const ssize_t written = ::write(STDERR_FILENO, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
#endif
}

#ifndef _WIN32
// The signals that end a run by default and leave a terminal to its shell: Ctrl-C, kill,
// a closed terminal and Ctrl-\.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Blanks the status line, then lets the signal end the run as it would have without a
// handler, so the shell sees the same status.
void on_ending_signal(int signal_number) {
  const int saved_errno = errno;
  erase_status_line_at_interrupt();
  errno = saved_errno;
  // SA_RESETHAND has put the default action back; the signal is taken once this returns.
  ::raise(signal_number);
}

// Sets each ending signal to blank the status line first, unless the run was started
// ignoring it; while one is handled, the others wait.
void take_ending_signals() {
  struct sigaction action {};
  action.sa_handler = on_ending_signal;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : ending_signals) sigaddset(&action.sa_mask, signal_number);
  action.sa_flags = SA_RESETHAND;
  for (const int signal_number : ending_signals) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
      continue;
    }
    ::sigaction(signal_number, &action, nullptr);
  }
}
#endif

// Whether standard error is an interactive terminal (a console on Windows, where the NUL
// device also passes _isatty).
bool stderr_is_terminal() {
#ifdef _WIN32
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
#else
  return ::isatty(STDERR_FILENO) == 1;
#endif
}

// The width of the terminal on standard error in columns; 0 when it cannot be told.
std::size_t stderr_columns() {
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
#else
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
#endif
}

// The width of the terminal on standard error as far as escape sequences may be used to
// clear a status line that it has wrapped: 0 on Windows, whose console is not set to
// take them, so blanks alone clear the line there.
std::size_t columns_for_clearing(std::size_t columns) {
#ifdef _WIN32
  (void)columns;
  return 0;
#else
  return columns;
#endif
}

// Draws with a carriage return and blanks, which every terminal and console understands,
// and clears a line that a narrowed terminal has wrapped row by row.
class stderr_line final : public status_line {
 public:
  // Reads the terminal's width anew each time, and keeps what an interrupt must clear up to
  // date with it.
  std::size_t width() const override {
    const std::size_t columns = stderr_columns();
    set_interrupt_erasure(drawn_, wrapped_rows_above(drawn_, columns_for_clearing(columns)));
    return status_line_width(columns);
  }

  void draw(std::string_view text) override {
    const std::size_t columns = columns_for_clearing(stderr_columns());
    const std::size_t shown = text_columns(text);
    // Until the write is done, the old text or the new, or part of each, may be on screen.
    set_interrupt_erasure(std::max(shown, drawn_), wrapped_rows_above(drawn_, columns));
    write(status_line_bytes(drawn_, text, columns));
    drawn_ = shown;
    set_interrupt_erasure(drawn_, wrapped_rows_above(drawn_, columns));
  }

  void erase() override {
    if (drawn_ == 0) return;
    write(status_line_bytes(drawn_, {}, columns_for_clearing(stderr_columns())));
    drawn_ = 0;
    set_interrupt_erasure(0, 0);
  }

 private:
  static void write(const std::string& out) { write_text(stderr, out); }

  std::size_t drawn_ = 0;  // columns of the text on the line now
};

}  // namespace

std::unique_ptr<status_line> stderr_status_line() {
  if (!stderr_is_terminal()) return nullptr;
#ifndef _WIN32
  take_ending_signals();
#endif
  return std::make_unique<stderr_line>();
}

void erase_status_line_at_interrupt() {
  static constexpr char blanks[] =
      "                                                                ";
  static constexpr char clear_row[] = "\x1b[K";
  static constexpr char clear_row_above[] = "\x1b[A\x1b[K";
  const std::uint32_t erasure = interrupt_erasure.load();
  std::size_t left = erasure & 0xFFFF;
  std::size_t rows = erasure >> 16;
  if (left == 0) return;
  write_raw("\r", 1);
  if (rows > 0) {
    write_raw(clear_row, sizeof clear_row - 1);
    for (; rows > 0; --rows) write_raw(clear_row_above, sizeof clear_row_above - 1);
    return;
  }
  while (left > 0) {
    const std::size_t piece = std::min(left, sizeof blanks - 1);
    write_raw(blanks, piece);
    left -= piece;
  }
  write_raw("\r", 1);
}

}  // namespace piclink

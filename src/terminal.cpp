#include "terminal.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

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

// The columns of standard error's status line that may hold text now, 0 when it is blank:
// what an interrupt blanks. Read from a signal handler or another thread.
std::atomic<int> columns_to_erase{0};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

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
// Blanks the status line, then lets SIGINT end the run as it would have without a handler.
void on_interrupt(int signal_number) {
  const int saved_errno = errno;
  erase_status_line_at_interrupt();
  errno = saved_errno;
  // SA_RESETHAND has put the default action back; the signal is taken once this returns.
  ::raise(signal_number);
}

// Sets SIGINT to blank the status line first, unless the run was started ignoring it.
void take_interrupts() {
  struct sigaction current {};
  if (::sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  ::sigaction(SIGINT, &action, nullptr);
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

// Draws with a carriage return and blanks, which every terminal and console understands.
class stderr_line final : public status_line {
 public:
  std::size_t width() const override {
    const std::size_t columns = stderr_columns();
    // The last column is left free: some terminals wrap as soon as it is written.
    return (columns > 1 ? columns : 80) - 1;
  }

  void draw(std::string_view text) override {
    std::string out = "\r";
    out += text;
    const std::size_t columns = text_columns(text);
    if (columns < drawn_) out.append(drawn_ - columns, ' ');
    set_columns_to_erase(std::max(columns, drawn_));  // the old text or the new, or part of each
    drawn_ = columns;
    write(out);
    set_columns_to_erase(drawn_);
  }

  void erase() override {
    if (drawn_ == 0) return;
    std::string out(drawn_ + 2, ' ');
    out.front() = out.back() = '\r';
    write(out);
    drawn_ = 0;
    set_columns_to_erase(0);
  }

 private:
  static void write(const std::string& out) { write_text(stderr, out); }
  static void set_columns_to_erase(std::size_t columns) {
    columns_to_erase = static_cast<int>(std::min<std::size_t>(columns, 0x7FFF));
  }

  std::size_t drawn_ = 0;  // columns of the text on the line now
};

}  // namespace

std::unique_ptr<status_line> stderr_status_line() {
  if (!stderr_is_terminal()) return nullptr;
#ifndef _WIN32
  take_interrupts();
#endif
  return std::make_unique<stderr_line>();
}

void erase_status_line_at_interrupt() {
  static constexpr char blanks[] =
      "                                                                ";
  std::size_t left = static_cast<std::size_t>(columns_to_erase.load());
  if (left == 0) return;
  write_raw("\r", 1);
  while (left > 0) {
    const std::size_t piece = std::min(left, sizeof blanks - 1);
    write_raw(blanks, piece);
    left -= piece;
  }
  write_raw("\r", 1);
}

}  // namespace piclink

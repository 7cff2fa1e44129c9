#include "terminal/terminal.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "terminal/meter_text.hpp"
#include "terminal/text_output.hpp"
#include "text/unicode.hpp"

#ifdef _WIN32
#include "base/windows.hpp"
#else
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace piclink {
namespace {

// What a signal needs to clear the meter's row on standard error, packed as pack() does:
// the columns of the text that may be on it, and whether the rows above may be cleared
// where a narrowed terminal has rewrapped it. Read from a signal handler or another thread,
// which reads the terminal's width at that moment.
std::atomic<std::uint32_t> row_at_signal{0};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "read in a signal handler");

// Packs drawn columns (capped at 0xFFFF) into the low 16 bits and may_go_up into the top.
std::uint32_t pack(std::size_t drawn, bool may_go_up) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(drawn, 0xFFFF)) |
         (may_go_up ? 1U << 31 : 0U);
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

// The handler's set-up, kept to set it up again (see on_ending_signal), and the thread that
// draws the meter.
struct sigaction ending_action {};
pthread_t drawing_thread;

// Blanks the meter's row, then lets the signal end the run as it would have without a
// handler, so the shell sees the same status.
void on_ending_signal(int signal_number) {
  const int saved_errno = errno;
  if (!pthread_equal(pthread_self(), drawing_thread)) {
    // Another thread (a name resolver of libcurl's) took it, perhaps while the drawing
    // thread holds it back: handed on, it is handled there once the row is known.
    ::sigaction(signal_number, &ending_action, nullptr);
    pthread_kill(drawing_thread, signal_number);
    errno = saved_errno;
    return;
  }
  erase_meter_row_at_signal();
  errno = saved_errno;
  // SA_RESETHAND has put the default action back; the signal is taken once this returns.
  ::raise(signal_number);
}

// Sets each ending signal to blank the meter's row first, unless the run was started
// ignoring it; while one is handled, the others wait. The calling thread draws the meter.
void take_ending_signals() {
  drawing_thread = pthread_self();
  ending_action.sa_handler = on_ending_signal;
  sigemptyset(&ending_action.sa_mask);
  for (const int signal_number : ending_signals) {
    sigaddset(&ending_action.sa_mask, signal_number);
  }
  ending_action.sa_flags = SA_RESETHAND;
  for (const int signal_number : ending_signals) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
      continue;
    }
    ::sigaction(signal_number, &ending_action, nullptr);
  }
}
#endif

// Holds the ending signals back in the drawing thread while it lives, so that their handler
// never runs in the middle of a redraw, when what is on screen is known only in part; one
// that comes meanwhile, or that another thread hands on, is handled as the holder goes.
// Does nothing on Windows.
class held_signals {
 public:
  held_signals();
  ~held_signals();
  held_signals(const held_signals&) = delete;
  held_signals& operator=(const held_signals&) = delete;

#ifndef _WIN32
 private:
  sigset_t before_{};
#endif
};

#ifdef _WIN32
held_signals::held_signals() = default;
held_signals::~held_signals() = default;
#else
held_signals::held_signals() {
  sigset_t ending;
  sigemptyset(&ending);
  for (const int signal_number : ending_signals) sigaddset(&ending, signal_number);
  pthread_sigmask(SIG_BLOCK, &ending, &before_);
}

held_signals::~held_signals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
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
// clear the meter's row: 0 on Windows, whose console is not set to take them, so blanks
// alone clear the row there. Async-signal-safe: one ioctl.
std::size_t columns_for_clearing() {
#ifdef _WIN32
  return 0;
#else
  return stderr_columns();
#endif
}

// Draws with a carriage return and blanks, which every terminal and console understands;
// a row wider than a narrowed terminal is cleared with escape sequences.
class stderr_row final : public meter_row {
 public:
  explicit stderr_row(bool rewraps) : rewraps_(rewraps) {}

  // Reads the terminal's width anew each time.
  std::size_t width() const override { return meter_row_width(stderr_columns()); }

  void draw(std::string_view text) override {
    const held_signals hold;
    const row_clearing clearing = clearing_for(drawn_, columns_for_clearing(), rewraps_);
    const std::size_t shown = text_columns(text);
    // Until the write is done, the old text or the new, or part of each, may be on screen;
    // a handler on another thread (Windows' console) clears no row above meanwhile.
    row_at_signal = pack(std::max(drawn_, shown), false);
    write(meter_row_bytes(clearing, text));
    drawn_ = shown;
    row_at_signal = pack(drawn_, rewraps_);
  }

  void erase() override {
    if (drawn_ == 0) return;
    const held_signals hold;
    row_at_signal = pack(drawn_, false);
    write(meter_row_bytes(clearing_for(drawn_, columns_for_clearing(), rewraps_), {}));
    drawn_ = 0;
    row_at_signal = 0;
  }

 private:
  static void write(const std::string& out) { write_text(stderr, out); }

  bool rewraps_;           // whether the terminal rewraps a row when narrowed
  std::size_t drawn_ = 0;  // columns of the text on the row now
};

}  // namespace

std::unique_ptr<meter_row> stderr_meter_row() {
  if (!stderr_is_terminal()) return nullptr;
#ifdef _WIN32
  return std::make_unique<stderr_row>(false);
#else
  take_ending_signals();
  return std::make_unique<stderr_row>(
      rewraps_when_narrowed([](const char* name) { return std::getenv(name); }));
#endif
}

void erase_meter_row_at_signal() {
  static constexpr char blanks[] =
      "                                                                ";
  static constexpr char clear_row[] = "\x1b[K";
  static constexpr char clear_row_above[] = "\x1b[A\x1b[K";
  const std::uint32_t packed = row_at_signal.load();
  const std::size_t drawn = packed & 0xFFFF;
  if (drawn == 0) return;
  const row_clearing clearing = clearing_for(drawn, columns_for_clearing(), (packed >> 31) != 0);
  write_raw("\r", 1);
  if (clearing.to_row_end) write_raw(clear_row, sizeof clear_row - 1);
  for (std::size_t row = 0; row < clearing.rows_up; ++row) {
    write_raw(clear_row_above, sizeof clear_row_above - 1);
  }
  for (std::size_t left = clearing.blanks; left > 0;) {
    const std::size_t piece = std::min(left, sizeof blanks - 1);
    write_raw(blanks, piece);
    left -= piece;
  }
  if (clearing.blanks > 0) write_raw("\r", 1);
}

}  // namespace piclink

#include "terminal/console.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "terminal/meter_text.hpp"
#include "terminal/terminal.hpp"

namespace piclink {
namespace {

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

}  // namespace

void write_raw(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(STDERR_FILENO, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

std::size_t stderr_columns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

std::size_t columns_for_clearing() { return stderr_columns(); }

bool prepare_meter_row() {
  take_ending_signals();
  return rewraps_when_narrowed([](const char* name) { return std::getenv(name); });
}

namespace {

// The drawing thread's signal mask before a held_signals took the ending signals away:
// one thread draws, and its holders never nest.
sigset_t mask_before_holding;

}  // namespace

held_signals::held_signals() {
  sigset_t ending;
  sigemptyset(&ending);
  for (const int signal_number : ending_signals) sigaddset(&ending, signal_number);
  pthread_sigmask(SIG_BLOCK, &ending, &mask_before_holding);
}

held_signals::~held_signals() { pthread_sigmask(SIG_SETMASK, &mask_before_holding, nullptr); }

}  // namespace piclink

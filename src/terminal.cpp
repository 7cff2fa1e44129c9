#include "terminal.hpp"

#include <cstdio>
#include <string>

#include "text_output.hpp"

#ifdef _WIN32
#include "win32.hpp"
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace piclink {
namespace {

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
    drawn_ = columns;
    write(out);
  }

  void erase() override {
    if (drawn_ == 0) return;
    std::string out(drawn_ + 2, ' ');
    out.front() = out.back() = '\r';
    write(out);
    drawn_ = 0;
  }

 private:
  static void write(const std::string& out) { write_text(stderr, out); }

  std::size_t drawn_ = 0;  // columns of the text on the line now
};

}  // namespace

std::unique_ptr<status_line> stderr_status_line() {
  if (!stderr_is_terminal()) return nullptr;
  return std::make_unique<stderr_line>();
}

std::size_t text_columns(std::string_view text) {
  std::size_t columns = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
  }
  return columns;
}

}  // namespace piclink

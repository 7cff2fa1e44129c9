#include "cli/windows_startup.hpp"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "base/windows.hpp"
#include "terminal/terminal.hpp"

namespace piclink {
namespace {

constexpr UINT exit_interrupted = 130;

// Runs on a thread of its own when the console is interrupted.
BOOL WINAPI on_console_event(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    // The upload under way is abandoned where it stands: no result line, no cleanup that
    // could wait on the thread busy with it. Only the progress meter is blanked first.
    erase_meter_row_at_signal();
    TerminateProcess(GetCurrentProcess(), exit_interrupted);
  }
  return FALSE;
}

}  // namespace

utf8_arguments::utf8_arguments(int argc, wchar_t** argv) {
  values_.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) values_.push_back(to_utf8(argv[i]));
  for (std::string& value : values_) pointers_.push_back(value.data());
  pointers_.push_back(nullptr);
}

void prepare_windows_process() {
  // Failures come back to piclink as errors, never as a dialog box: a drive with no disk
  // in it (an empty card reader named in a path) would otherwise ask its question in a
  // window. The modes inherited from the parent stay.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

}  // namespace piclink

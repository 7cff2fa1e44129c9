// piclink: uploads image files and prints, for each, its link or an "Error: " line.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"
#include "cli/arguments.hpp"
#include "cli/patterns.hpp"
#include "cli/process_list.hpp"
#include "http/curl_run.hpp"
#include "http/transfer.hpp"
#include "piclink_version.hpp"
#include "reply/result_line.hpp"
#include "terminal/progress.hpp"
#include "terminal/terminal.hpp"
#include "terminal/text_output.hpp"
#include "text/escape.hpp"
#include "text/path.hpp"
#include "upload.hpp"
#ifdef _WIN32
#include "cli/windows_startup.hpp"
#endif

namespace piclink {
namespace {

constexpr int exit_usage = 2;
constexpr int exit_output_failed = 1;

// The program's name as started: the last component of argv[0], after '/' or '\' on every
// system.
std::string program_name(const char* argv0) {
  return final_component(argv0 != nullptr && *argv0 != '\0' ? argv0 : "piclink",
                         path_rule::any_slash);
}

// Writes one result line and flushes it, so a pipe sees each line as soon as it exists;
// false if it could not be written, with errno saying why.
bool write_line(const std::string& line) { return write_text(stdout, line + "\n"); }

// Says on stderr why the results cannot be written (errno), and returns the exit status
// for it: the run stops, since no later result could reach the user either.
int output_failure() {
  const std::string reason = std::strerror(errno);
  write_text(stderr,
             "piclink: cannot write the results to standard output: " + reason + "; stopped\n");
  return exit_output_failed;
}

// Reports a usage error on stderr and returns the usage exit status.
int usage_error(const std::string& name, const std::string& message) {
  write_text(stderr, usage_line(name) + name + ": error: " + escape_controls(message) + "\n");
  return exit_usage;
}

// Reads the command line: the operands to upload, or the exit status of a run that ends
// here (help shown, or a usage error reported). Blanks the key from the process list.
expected<operands, int> parse_command_line(int argc, char** argv) {
  const std::string name = escape_controls(program_name(argc > 0 ? argv[0] : nullptr));
  const int first = std::min(argc, 1);
  const auto line = parse_arguments(std::vector<std::string_view>(argv + first, argv + argc), name);
  if (!line) return unexpected<int>(usage_error(name, line.error()));
  if (line->help) {
    const bool shown = write_text(stdout, help_text(name, std::string("piclink ") + version));
    return unexpected<int>(shown ? 0 : output_failure());
  }
  // The key is held in the operands now; ps need not show it for the rest of the run.
  hide_from_process_list(argv[first + static_cast<int>(line->given.key_index)]);
  return line->given;
}

// Uploads every path of given in order over libcurl, writing each result line as soon as
// it exists. Returns the exit status.
int upload_all(const operands& given, const curl_library& library) {
  // Operands that are patterns (on Windows) become the files they match; one that
  // matches nothing keeps its place as an error line.
  std::vector<outcome<std::vector<std::string>>> operand_list;
  std::size_t count = 0;
  for (const std::string& operand : given.file_paths) {
    operand_list.push_back(expand_operand(operand));
    if (operand_list.back()) count += operand_list.back()->size();
  }

  curl_transport network(library);
  // The meter shows on stderr only when that is a terminal, and is gone before each line.
  const auto row = stderr_meter_row();
  progress_meter meter(row.get());
  std::size_t index = 0;
  for (const auto& files : operand_list) {
    if (!files) {
      if (!write_line(failure_line(files.error().message))) return output_failure();
      continue;
    }
    for (const std::string& file_path : *files) {
      meter.begin(++index, count, final_component(file_path));
      const std::string line =
          upload_image_and_get_link(given.key, given.url, file_path, network, meter.callback());
      meter.end();
      if (!write_line(line)) return output_failure();
    }
  }
  return 0;
}

}  // namespace

// The whole program; the one place where an unexpected exception is caught.
int run(int argc, char** argv) {
  let_writes_fail_without_signals();
  try {
    if (!stream_is_open(stdout)) {
      write_text(stderr,
                 "piclink: standard output is closed, so no result could be shown; "
                 "nothing was uploaded\n");
      return exit_output_failed;
    }
    const auto given = parse_command_line(argc, argv);
    if (!given) return given.error();
    const curl_library library;  // libcurl's global state, for the rest of the run
    return upload_all(*given, library);
  } catch (const std::exception& e) {
    write_text(stderr, "piclink: " + escape_controls(e.what()) + "\n");
    return 1;
  }
}

}  // namespace piclink

#ifdef _WIN32
// Windows passes the arguments as UTF-16; they become UTF-8 once, here.
extern "C" int wmain(int argc, wchar_t** argv) {
  piclink::prepare_windows_process();
  piclink::utf8_arguments arguments(argc, argv);
  return piclink::run(arguments.argc(), arguments.argv());
}
#else
int main(int argc, char** argv) { return piclink::run(argc, argv); }
#endif

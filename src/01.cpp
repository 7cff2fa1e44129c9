// piclink: uploads image files and prints, for each, its link or an "Error: " line.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "multipart.hpp"
#include "progress.hpp"
#include "terminal.hpp"
#include "upload.hpp"

namespace piclink {
namespace {

constexpr int exit_usage = 2;

// The operands of one run.
struct operands {
  std::string key;
  std::string url;
  std::vector<std::string> file_paths;
};

// The program's name as started: the last component of argv[0].
std::string program_name(const char* argv0) {
  const std::string path = argv0 != nullptr && *argv0 != '\0' ? argv0 : "piclink";
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes one result line and flushes it, so a pipe sees each line as soon as it exists.
void write_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Reports a usage error on stderr and returns the usage exit status.
int usage_error(const std::string& name, const std::string& message) {
  std::fprintf(stderr, "Usage: %s [OPTIONS] key url file_paths...\n%s: error: %s\n", name.c_str(),
               name.c_str(), message.c_str());
  return exit_usage;
}

// Joins names with ", ".
std::string join(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// Parses the command line and uploads every path in order. Returns the exit status.
int drive(int argc, char** argv) {
  const std::string name = program_name(argc > 0 ? argv[0] : nullptr);
  CLI::App app("Upload images and get their links.", name);
  app.allow_extras();
  operands given;
  app.add_option("key", given.key, "API key for the request")->required();
  app.add_option("url", given.url, "URL to which the request is sent")->required();
  app.add_option("file_paths", given.file_paths, "Paths to the image files to upload")->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::RequiredError&) {
    std::vector<std::string> missing;
    for (const char* operand : {"key", "url", "file_paths"}) {
      if (app.get_option(operand)->count() == 0) missing.emplace_back(operand);
    }
    return usage_error(name, "the following arguments are required: " + join(missing));
  } catch (const CLI::ParseError& e) {
    return usage_error(name, e.what());
  }
  std::string unrecognised;
  for (const auto& argument : app.remaining()) {
    if (argument != "--") unrecognised += " " + argument;
  }
  if (!unrecognised.empty()) return usage_error(name, "unrecognized arguments:" + unrecognised);

  // The meter shows on stderr only when that is a terminal, and is gone before each line.
  const auto status = stderr_status_line();
  progress_meter meter(status.get());
  const std::size_t count = given.file_paths.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& file_path = given.file_paths[i];
    meter.begin(i + 1, count, final_component(file_path));
    const std::string line =
        upload_image_and_get_link(given.key, given.url, file_path, {}, meter.callback());
    meter.end();
    write_line(line);
  }
  return 0;
}

}  // namespace

// The whole program; the one place where an unexpected exception is caught.
int run(int argc, char** argv) {
  try {
    return drive(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "piclink: %s\n", e.what());
    return 1;
  }
}

}  // namespace piclink

int main(int argc, char** argv) { return piclink::run(argc, argv); }

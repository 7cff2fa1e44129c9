#pragma once
// What the fuzz targets share: the way a failed check stops the run.

#include <cstdio>
#include <cstdlib>
#include <string_view>

// Stops the run with what went wrong and the text that shows it; libFuzzer saves the input
// that got there as a crash.
[[noreturn]] inline void fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s\ntext: %.*s\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

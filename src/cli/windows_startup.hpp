#pragma once
// The start of the program on Windows.

#include <string>
#include <vector>

namespace piclink {

// The process's arguments, which Windows passes as UTF-16, as UTF-8 in the argc/argv
// form that run takes. An unpaired surrogate becomes U+FFFD.
class utf8_arguments {
 public:
  utf8_arguments(int argc, wchar_t** argv);
  utf8_arguments(const utf8_arguments&) = delete;
  utf8_arguments& operator=(const utf8_arguments&) = delete;

  int argc() const { return static_cast<int>(values_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> values_;
  std::vector<char*> pointers_;  // into values_, ending in nullptr
};

// Sets up the process as the POSIX build behaves: the standard streams pass bytes
// unchanged (a line ends in "\n" alone), and Ctrl-C or Ctrl-Break ends the run at once,
// with exit status 130 and nothing more written than the blanks that erase the meter; and,
// as console programs do, a failure such as a drive with no disk in it comes back as an
// error, never as a dialog box.
void prepare_windows_process();

}  // namespace piclink

// Opening files through the wide Windows API, so that any path a console can hold works.

#include "form/source_file.hpp"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <system_error>
#include <type_traits>

#include "base/c_handle.hpp"
#include "base/messages.hpp"
#include "base/windows.hpp"

namespace piclink {
namespace {

// Closes a Windows handle that no C stream owns yet.
using handle_owner = c_handle<std::remove_pointer_t<HANDLE>, &CloseHandle>;

}  // namespace

outcome<source_file> open_source_file(const std::string& file_path) {
  // Backup semantics let a directory be opened too, so it is told apart from a file that
  // may not be read. Others may go on reading, writing or renaming the file meanwhile. The
  // path is made absolute first, so that a long one opens whatever the machine's setting.
  const HANDLE opened =
      CreateFileW(system_path(file_path).c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (opened == INVALID_HANDLE_VALUE)
    return failed(cannot_open(file_path, system_message(GetLastError())));
  handle_owner handle(opened);

  // Consoles, printers and pipes are not files, even with a file's name ("CON", "NUL").
  if (GetFileType(opened) != FILE_TYPE_DISK)
    return failed(cannot_open(file_path, not_a_regular_file));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(opened, &info)) {
    return failed(cannot_open(file_path, system_message(GetLastError())));
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    return failed(cannot_open(file_path, "Is a directory"));
  }
  const std::uint64_t size = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;

  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(opened), _O_RDONLY | _O_BINARY);
  if (fd == -1) return failed(cannot_open(file_path, std::generic_category().message(errno)));
  handle.release();  // the descriptor owns it now
  file_handle file(_fdopen(fd, "rb"));
  if (!file) {
    const int saved = errno;
    _close(fd);
    return failed(cannot_open(file_path, std::generic_category().message(saved)));
  }
  // Reads go straight into the transfer's buffer, with no copy through a stdio buffer.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return source_file{std::move(file), size};
}

}  // namespace piclink

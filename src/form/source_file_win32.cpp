// Opening files through the wide Windows API, so that any path a console can hold works.

#include "form/source_file.hpp"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <system_error>
#include <type_traits>

#include "base/c_handle.hpp"
#include "base/messages.hpp"
#include "base/windows.hpp"

namespace piclink {
namespace {

// Closes a Windows handle that no C stream owns yet.
using handle_owner = c_handle<std::remove_pointer_t<HANDLE>, &CloseHandle>;

// A raw, unbuffered C stream over handle, which it then owns; or the reason why none was
// made.
outcome<file_handle> raw_stream(handle_owner handle, int flags, const char* mode) {
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle.get()), flags);
  if (fd == -1) return failed(std::generic_category().message(errno));
  handle.release();  // the descriptor owns it now
  file_handle file(_fdopen(fd, mode));
  if (!file) {
    const int saved = errno;
    _close(fd);
    return failed(std::generic_category().message(saved));
  }
  // Reads go straight into the transfer's buffer, with no copy through a stdio buffer.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return file;
}

}  // namespace

outcome<opened_source> open_source_file(const std::string& file_path) {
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

  std::uint64_t size = 0;
  bool read_in_advance = true;
  switch (GetFileType(opened)) {
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION info{};
      if (!GetFileInformationByHandle(opened, &info)) {
        return failed(cannot_open(file_path, system_message(GetLastError())));
      }
      if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        return failed(cannot_open(file_path, "Is a directory"));
      }
      size = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
      read_in_advance = size <= read_in_advance_up_to;
      break;
    }
    case FILE_TYPE_PIPE:  // a named pipe (\\.\pipe\name): read whole first, like a FIFO
      break;
    case FILE_TYPE_CHAR: {
      // A console ("CON", "CONIN$") waits for typing; other devices ("NUL", "COM1",
      // printers) are no images either, and a port may wait for ever.
      DWORD mode = 0;
      return failed(cannot_open(
          file_path, GetConsoleMode(opened, &mode) ? "it is a console, not a file" : a_device));
    }
    default:
      return failed(cannot_open(file_path, not_a_regular_file));
  }
  auto file = raw_stream(std::move(handle), _O_RDONLY | _O_BINARY, "rb");
  if (!file) return failed(cannot_open(file_path, file.error().message));
  return opened_source{std::move(*file), size, read_in_advance};
}

outcome<std::size_t> read_source(std::FILE* file, char* buffer, std::size_t capacity,
                                 std::chrono::seconds stall_timeout, const std::string& file_path) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  const auto most = static_cast<DWORD>(std::min<std::size_t>(capacity, std::size_t{1} << 30));
  DWORD got = 0;
  if (GetFileType(handle) != FILE_TYPE_PIPE) {
    if (!ReadFile(handle, buffer, most, &got, nullptr)) {
      return failed(cannot_read(file_path, system_message(GetLastError())));
    }
    return got;
  }
  // A pipe's read would wait for its writer without end, so what the pipe holds is asked
  // first, at most every 50 ms while it holds nothing.
  const ULONGLONG deadline =
      GetTickCount64() + static_cast<ULONGLONG>(stall_timeout.count()) * 1000;
  DWORD pause = 1;
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) {
      const DWORD error = GetLastError();
      // The writer is gone once all it wrote is read: the end.
      if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED) return 0;
      return failed(cannot_read(file_path, system_message(error)));
    }
    if (available > 0) {
      if (ReadFile(handle, buffer, std::min(most, available), &got, nullptr)) return got;
      const DWORD error = GetLastError();
      if (error == ERROR_MORE_DATA) return got;  // the rest of a message comes next
      if (error == ERROR_BROKEN_PIPE) return 0;
      return failed(cannot_read(file_path, system_message(error)));
    }
    if (GetTickCount64() >= deadline) {
      return failed(source_stalled(file_path, stall_timeout.count()));
    }
    Sleep(pause);
    pause = std::min<DWORD>(pause * 2, 50);
  }
}

std::string temporary_directory() {
  // TMP, TEMP, the user's profile or the Windows directory, as Windows chooses.
  wchar_t path[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, path);
  if (length == 0 || length > MAX_PATH) return ".";
  std::string directory = to_utf8(std::wstring_view(path, length));
  // Without its final separator, unless it is a drive's root.
  if (directory.size() > 3 && (directory.back() == '\\' || directory.back() == '/')) {
    directory.pop_back();
  }
  return directory;
}

outcome<file_handle> open_temporary_file(const std::string& directory) {
  // Windows cannot take a file's name away while it is open; no one else may open this
  // one, and Windows deletes it once its handle is closed, however piclink ends.
  std::random_device random;
  const std::string separator = directory.ends_with('\\') || directory.ends_with('/') ? "" : "\\";
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name = directory + separator + "piclink-" + std::to_string(random()) +
                             std::to_string(random()) + ".tmp";
    const HANDLE made =
        CreateFileW(to_wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (made != INVALID_HANDLE_VALUE) return raw_stream(handle_owner(made), _O_BINARY, "w+b");
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS) return failed(system_message(error));
  }
  return failed(system_message(ERROR_FILE_EXISTS));
}

}  // namespace piclink

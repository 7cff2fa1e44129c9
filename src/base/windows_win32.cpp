/*
 * Converts text between UTF-8 and UTF-16, and builds on that to prepare paths and error messages.
 * Each conversion calls the API twice, first to measure and then to fill a string of that size.
 * system_path converts, then normalises, then picks a prefix, while system_message trims in UTF-16
 * and converts afterwards.
 */
#include "base/windows.hpp"

#include <climits>
#include <iterator>
#include <stdexcept>

namespace piclink {
namespace {

// The length of a text the conversion functions take, which count in int.
int checked_length(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) throw std::length_error("text too long to convert");
  return static_cast<int>(size);
}

// Whether path begins with prefix.
bool begins_with(std::wstring_view path, std::wstring_view prefix) {
  return path.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::wstring system_path(std::string_view path) {
  std::wstring given = to_wide(path);
  if (given.empty() || begins_with(given, L"\\\\?\\")) return given;
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    // On success the length excludes the terminating null, but when the buffer is too small it
    // includes it. A 300-character result first returns 301, and the second pass returns 300,
    // which is below 301 and ends the loop.
    const DWORD length =
        GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return given;
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);  // the size needed, its terminating null included
  }
  // Device paths also start with two backslashes, so they must be tested before shares.
  if (begins_with(full, L"\\\\.\\") || begins_with(full, L"\\\\?\\")) return full;
  if (begins_with(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  return full;
}

std::wstring to_wide(std::string_view text) {
  // The API treats a length of zero as an error, so empty text never reaches it.
  if (text.empty()) return {};
  const int length = checked_length(text.size());
  const int needed = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), needed);
  return wide;
}

std::string to_utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = checked_length(text.size());
  const int needed =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), needed, nullptr, nullptr);
  return utf8;
}

std::string system_message(DWORD error) {
  wchar_t buffer[512];
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                     buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  std::wstring_view message(buffer, length);
  while (!message.empty() && (message.back() == L'.' || message.back() == L' ' ||
                              message.back() == L'\r' || message.back() == L'\n')) {
    message.remove_suffix(1);
  }
  // A failed lookup has length 0, so it ends up here too and the number is reported.
  if (message.empty()) return "Windows error " + std::to_string(error);
  // A message may span lines; the result line it goes into may not.
  std::string line = to_utf8(message);
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return line;
}

}  // namespace piclink

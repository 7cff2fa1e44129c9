#include "base/windows.hpp"

#include <gtest/gtest.h>

namespace piclink {
namespace {

// The current directory, as GetFullPathNameW resolves a relative path against it.
std::wstring current_directory() {
  std::wstring directory(GetCurrentDirectoryW(0, nullptr), L'\0');
  directory.resize(GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data()));
  if (!directory.ends_with(L'\\')) directory += L'\\';
  return directory;
}

TEST(SystemPath, IsTheFullPathThatWindowsTakesAsItStands) {
  const std::wstring here = current_directory();
  const std::wstring prefixed_here =
      here.starts_with(L"\\\\") ? L"\\\\?\\UNC\\" + here.substr(2) : L"\\\\?\\" + here;
  const std::string long_name(300, 'n');
  const struct {
    std::string path;
    std::wstring expected;
  } cases[] = {
      {"C:\\pics\\a.png", L"\\\\?\\C:\\pics\\a.png"},
      {"C:/pics/./old/../a.png", L"\\\\?\\C:\\pics\\a.png"},
      // The trailing dots and spaces that Windows trims, trimmed before the prefix.
      {"C:\\pics\\a.png. .", L"\\\\?\\C:\\pics\\a.png"},
      {"\\\\server\\share\\a.png", L"\\\\?\\UNC\\server\\share\\a.png"},
      // Relative paths are made absolute: \\?\ takes none.
      {"a.png ", prefixed_here + L"a.png"},
      {"sub\\" + long_name + ".png", prefixed_here + L"sub\\" + to_wide(long_name) + L".png"},
      {"C:\\" + long_name + "\\a.png", L"\\\\?\\C:\\" + to_wide(long_name) + L"\\a.png"},
      // Kept: what already says to be taken as it stands, and a device's path.
      {"\\\\?\\C:\\pics\\t.png.", L"\\\\?\\C:\\pics\\t.png."},
      {"\\\\.\\pipe\\p", L"\\\\.\\pipe\\p"},
      {"NUL", L"\\\\.\\NUL"},
      {"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(system_path(c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace piclink

#include "text/path.hpp"

#include <gtest/gtest.h>

namespace piclink {
namespace {

TEST(FinalComponent, TakesWhatFollowsTheLastSeparatorOfItsRule) {
#ifdef _WIN32
  constexpr bool windows = true;
#else
  constexpr bool windows = false;
#endif
  const struct {
    std::string_view path;
    path_rule rule;
    std::string_view expected;
  } cases[] = {
      {"photo.png", path_rule::native, "photo.png"},
      {"a/b/photo.png", path_rule::native, "photo.png"},
      {"/abs/caf\xC3\xA9.png", path_rule::native, "caf\xC3\xA9.png"},
      {"dir/", path_rule::native, ""},
      // A backslash separates on Windows only, unless the rule says otherwise.
      {"dir/back\\slash.png", path_rule::native, windows ? "slash.png" : "back\\slash.png"},
      {"C:\\pics\\a.png", path_rule::native, windows ? "a.png" : "C:\\pics\\a.png"},
      // On Windows a drive letter ends the directory as a pattern's does: the file sent
      // from "Z:a.png" is "a.png".
      {"Z:a.png", path_rule::native, windows ? "a.png" : "Z:a.png"},
      {"Z:*.png", path_rule::native, windows ? "*.png" : "Z:*.png"},
      {"dir/back\\slash.png", path_rule::any_slash, "slash.png"},
      {"C:piclink.exe", path_rule::any_slash, "C:piclink.exe"},
      // Only the drive rule ends a directory at a drive with no separator after it.
      {"C:*.png", path_rule::windows_drive, "*.png"},
      {"C:\\pics\\*.png", path_rule::windows_drive, "*.png"},
      {"a:", path_rule::windows_drive, ""},
      {"ab:c", path_rule::windows_drive, "ab:c"},
      {"1:a.png", path_rule::windows_drive, "1:a.png"},
      {"z:a.png", path_rule::windows_drive, "a.png"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(final_component(c.path, c.rule), c.expected) << c.path;
    EXPECT_EQ(c.path.substr(final_component_start(c.path, c.rule)), c.expected) << c.path;
  }
}

TEST(OpenedName, IsTheFinalComponentOfThePathTheSystemOpens) {
  const struct {
    std::string_view path, name;
  } cases[] = {
#ifdef _WIN32
      // Windows trims a final component's trailing dots and spaces before it opens it.
      {"a.png", "a.png"},
      {"a.png.", "a.png"},
      {"dir\\a.png ", "a.png"},
      {"C:\\dir/a.png. . ", "a.png"},
      {"Z:a.png.", "a.png"},
      {"dir\\..\\caf\xC3\xA9.png", "caf\xC3\xA9.png"},
      // Unless the path says to take it as it stands.
      {"\\\\?\\C:\\dir\\t.png.", "t.png."},
      {"\\\\?\\C:\\dir\\u.png ", "u.png "},
#else
      {"a.png", "a.png"},
      {"a.png.", "a.png."},
      {"dir/a.png ", "a.png "},
      {"dir\\a.png", "dir\\a.png"},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(opened_name(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace piclink

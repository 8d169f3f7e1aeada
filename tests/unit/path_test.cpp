#include <gtest/gtest.h>

#include "common/path.h"

namespace ferrule::testing {
namespace {

TEST(Path, TrailingBackslashesJoinAndShortcutFolders) {
  struct Case {
    const char* path;
    const char* without;
    const char* with;
    const char* joined;  // the path joined with "x"
  };
  const Case cases[] = {
      {"", "", "\\", "\\x"},
      {"\\", "", "\\", "\\x"},
      {"\\\\", "", "\\", "\\x"},
      {"C:", "C:", "C:\\", "C:\\x"},
      {"C:\\", "C:", "C:\\", "C:\\x"},
      {"C:\\a", "C:\\a", "C:\\a\\", "C:\\a\\x"},
      {"C:\\a\\\\\\", "C:\\a", "C:\\a\\", "C:\\a\\x"},
      {"\\\\server\\share\\", "\\\\server\\share", "\\\\server\\share\\", "\\\\server\\share\\x"},
      {"C:\\a b\\c/", "C:\\a b\\c/", "C:\\a b\\c/\\", "C:\\a b\\c/\\x"},
      {"C:\\a\\ ", "C:\\a\\ ", "C:\\a\\ \\", "C:\\a\\ \\x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithoutTrailingBackslashes(c.path), c.without) << c.path;
    EXPECT_EQ(WithTrailingBackslash(c.path), c.with) << c.path;
    EXPECT_EQ(JoinPath(c.path, "x"), c.joined) << c.path;
  }

  // Doubled backslashes of joined folder texts go; the two that begin a
  // share's path stay, so that a Desktop redirected to a share stays there.
  const std::pair<const char*, const char*> collapsed[] = {
      {"C:\\a\\\\b\\", "C:\\a\\b\\"},
      {"\\\\server\\share\\Desktop\\\\x", "\\\\server\\share\\Desktop\\x"},
      {"\\\\?\\C:\\deep\\\\x", "\\\\?\\C:\\deep\\x"},
      {"\\\\\\server\\share", "\\server\\share"},
      {"\\a", "\\a"},
      {"", ""},
  };
  for (const auto& [path, one] : collapsed) EXPECT_EQ(CollapseBackslashes(path), one) << path;
  EXPECT_EQ(NormaliseTargetFolder("\\\\nas\\NAV"), "\\\\nas\\NAV\\");

  struct Shortcut {
    bool allUsers;
    const char* instance;
    const char* root;
    const char* folder;
  };
  const Shortcut shortcuts[] = {
      {false, "DynamicsNAV110", "C:\\Users\\u\\Desktop\\Microsoft Dynamics NAV\\",
       "C:\\Users\\u\\Desktop\\Microsoft Dynamics NAV\\DynamicsNAV110\\"},
      {true, "BC_UP", "C:\\Users\\u\\Desktop\\-Microsoft Dynamics NAV\\",
       "C:\\Users\\u\\Desktop\\-Microsoft Dynamics NAV\\BC_UP\\"},
      {false, "", "C:\\Users\\u\\Desktop\\Microsoft Dynamics NAV\\", "C:\\Users\\u\\Desktop\\Microsoft Dynamics NAV\\\\"},
  };
  for (const Shortcut& s : shortcuts) {
    EXPECT_EQ(ShortcutsRoot("C:\\Users\\u\\Desktop\\", s.allUsers), s.root) << s.instance;
    EXPECT_EQ(ShortcutFolder("C:\\Users\\u\\Desktop\\", s.allUsers, s.instance), s.folder) << s.instance;
  }
}

}  // namespace
}  // namespace ferrule::testing

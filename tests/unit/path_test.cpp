#include <gtest/gtest.h>

#include "common/path.h"
#include "common/text.h"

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

// Every kind of path the program meets, through every rule that reads one:
// its root, whether it names the same folder wherever the program runs,
// whether it is a root, the prefixed forms, its form once joined backslashes
// are collapsed, the form it is compared in, and the names Windows would not
// keep as written.
TEST(Path, EveryRuleOnEachKindOfPath) {
  const std::string deep = "C:\\Media\\" + std::string(120, 'a') + "\\" + std::string(120, 'b') + "\\finsql.exe";
  struct Case {
    std::string path;
    std::string root;  // "" when it is no full path
    bool isRoot;
    bool prefixed;
    std::string collapsed;
    std::string comparable;
    std::string dotOrBlank;  // the names ending in a dot or a blank, "|"-joined
  };
  const Case cases[] = {
      // A drive's paths.
      {"C:\\NAV\\x", "C:\\", false, false, "C:\\NAV\\x", "c:\\nav\\x", ""},
      {"C:\\a\\\\b\\", "C:\\", false, false, "C:\\a\\b\\", "c:\\a\\b", ""},
      {"C:\\", "C:\\", true, false, "C:\\", "c:", ""},
      {"c:\\\\\\", "c:\\", true, false, "c:\\", "c:", ""},
      {deep, "C:\\", false, false, deep, ToLower(deep), ""},
      // What depends on where the program stands: a drive alone, drive-relative,
      // below the current drive's root, relative, forward slashes.
      {"C:", "", false, false, "C:", "c:", ""},
      {"C:foo", "", false, false, "C:foo", "c:foo", ""},
      {"\\NAV", "", false, false, "\\NAV", "\\nav", ""},
      {"\\a", "", false, false, "\\a", "\\a", ""},
      {"NAV\\x", "", false, false, "NAV\\x", "nav\\x", ""},
      {"C:/NAV/x", "", false, false, "C:/NAV/x", "c:/nav/x", ""},
      {"//server/share/x", "", false, false, "//server/share/x", "//server/share/x", ""},
      {"", "", false, false, "", "", ""},
      // Shares: the two backslashes that begin one are never made one.
      {"\\\\server\\share", "\\\\server\\share", true, false, "\\\\server\\share", "\\\\server\\share", ""},
      {"\\\\server\\share\\", "\\\\server\\share\\", true, false, "\\\\server\\share\\", "\\\\server\\share", ""},
      {"\\\\server\\users\\me\\Desktop\\\\Microsoft Dynamics NAV\\", "\\\\server\\users\\", false, false,
       "\\\\server\\users\\me\\Desktop\\Microsoft Dynamics NAV\\", "\\\\server\\users\\me\\desktop\\microsoft dynamics nav",
       ""},
      {"\\\\server\\share\\Desktop\\\\x", "\\\\server\\share\\", false, false, "\\\\server\\share\\Desktop\\x",
       "\\\\server\\share\\desktop\\x", ""},
      {"\\\\server", "", false, false, "\\\\server", "\\\\server", ""},
      {"\\\\server\\", "", false, false, "\\\\server\\", "\\\\server", ""},
      {"\\\\server\\\\share", "", false, false, "\\\\server\\share", "\\\\server\\share", ""},
      // Three backslashes name no server; collapsed, they are a share's two.
      {"\\\\\\server\\share", "", false, false, "\\\\server\\share", "\\\\server\\share", ""},
      // The extended and device forms keep their prefix; compared, they are
      // the ordinary paths they stand for.
      {"\\\\?\\C:\\deep\\\\x", "\\\\?\\C:\\", false, true, "\\\\?\\C:\\deep\\x", "c:\\deep\\x", ""},
      {"\\\\?\\C:\\", "\\\\?\\C:\\", true, true, "\\\\?\\C:\\", "c:", ""},
      {"\\\\?\\C:", "", false, true, "\\\\?\\C:", "\\\\?\\c:", ""},
      {"\\\\?\\UNC\\server\\share\\x", "\\\\?\\UNC\\server\\share\\", false, true, "\\\\?\\UNC\\server\\share\\x",
       "\\\\server\\share\\x", ""},
      {"\\\\?\\unc\\server\\share", "\\\\?\\unc\\server\\share", true, true, "\\\\?\\unc\\server\\share",
       "\\\\server\\share", ""},
      {"\\\\?\\UNC\\server", "", false, true, "\\\\?\\UNC\\server", "\\\\server", ""},
      {"\\\\.\\C:\\x", "\\\\.\\C:\\", false, true, "\\\\.\\C:\\x", "c:\\x", ""},
      {"\\\\?\\Volume{1b2c}\\x", "\\\\?\\Volume{1b2c}\\", false, true, "\\\\?\\Volume{1b2c}\\x", "\\\\?\\volume{1b2c}\\x",
       ""},
      // Names that end in a dot or a blank, wherever they stand; "." and ".."
      // are steps; a share's own names belong to its root.
      {"C:\\NAV.\\Demo \\x", "C:\\", false, false, "C:\\NAV.\\Demo \\x", "c:\\nav.\\demo \\x", "NAV.|Demo "},
      {"C:\\NAV\\..\\x.\\.", "C:\\", false, false, "C:\\NAV\\..\\x.\\.", "c:\\nav\\..\\x.\\.", "x."},
      {"\\\\server\\share.\\a...\\b", "\\\\server\\share.\\", false, false, "\\\\server\\share.\\a...\\b",
       "\\\\server\\share.\\a...\\b", "a..."},
      {"\\\\?\\C:\\NAV \\", "\\\\?\\C:\\", false, true, "\\\\?\\C:\\NAV \\", "c:\\nav ", "NAV "},
      {"Demo ", "", false, false, "Demo ", "demo ", "Demo "},
      {"C:\\a/b. /c", "C:\\", false, false, "C:\\a/b. /c", "c:\\a/b. /c", "b. "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathRoot(c.path), c.root) << c.path;
    EXPECT_EQ(IsFullPath(c.path), !c.root.empty()) << c.path;
    EXPECT_EQ(IsPathRoot(c.path), c.isRoot) << c.path;
    EXPECT_EQ(IsPrefixedPath(c.path), c.prefixed) << c.path;
    EXPECT_EQ(CollapseBackslashes(c.path), c.collapsed) << c.path;
    EXPECT_EQ(ComparablePath(c.path), c.comparable) << c.path;
    EXPECT_EQ(Joined(NamesEndingInDotOrBlank(c.path), "|"), c.dotOrBlank) << c.path;
  }
}

// Windows counts a path in UTF-16 units, and an ordinary one ends one short
// of MAX_PATH (its null takes the last).
TEST(Path, LengthIsCountedAsWindowsCountsIt) {
  const std::string folder = "C:\\" + std::string(240, 'x') + "\\";
  struct Case {
    std::string path;
    std::size_t length;
  };
  const Case cases[] = {
      {"", 0},
      {"C:\\NAV", 6},
      {"C:\\M\xC3\xBCller", 9},                     // ü: two bytes, one unit
      {"C:\\\xE2\x82\xAC", 4},                       // €: three bytes, one unit
      {"C:\\\xF0\x9F\x93\x81", 5},                   // a character beyond the first plane: two units
      {folder + std::string(15, 'y'), 259},
      {folder + std::string(16, 'y'), 260},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathLength(c.path), c.length) << c.path;
    EXPECT_EQ(FitsMaxPath(c.path), c.length <= 259) << c.path;
  }
  EXPECT_EQ(kMaxPathLength, 259u);
}

}  // namespace
}  // namespace ferrule::testing

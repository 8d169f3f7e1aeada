#include <gtest/gtest.h>

#include "fake/fake_platform.h"
#include "sysaccess/registry.h"

namespace ferrule::testing {
namespace {

RegValue Raw(std::uint32_t type, std::vector<std::uint8_t> data) { return RegValue{type, std::move(data)}; }

RegValue MultiSz(std::initializer_list<std::string> items) {
  RegValue v{kRegMultiSz, {}};
  for (const std::string& item : items) {
    RegValue s = RegString(item);
    v.data.insert(v.data.end(), s.data.begin(), s.data.end());
  }
  v.data.push_back(0);
  v.data.push_back(0);
  return v;
}

struct Case {
  const char* what;
  RegValue value;
  std::string text;
};

TEST(RegValueText, EachTypeReadsAsItsText) {
  FakeSystem sys;  // expands the environment in an expandable string
  sys.SetEnv("SystemRoot", "C:\\Windows");
  std::vector<std::uint8_t> big(3000, 0xAB);
  std::string bigText;
  for (int i = 0; i < 2096; ++i) bigText += i ? ",AB" : "AB";
  const Case cases[] = {
      {"string up to its first NUL", [] { RegValue v = RegString("abc"); v.data.insert(v.data.end(), {'x', 0, 0, 0}); return v; }(), "abc"},
      {"non-ASCII string", RegString("Caf\xC3\xA9"), "Caf\xC3\xA9"},
      {"expanded string", RegString("%SystemRoot%\\system32\\svc.exe", kRegExpandSz), "C:\\Windows\\system32\\svc.exe"},
      {"multi string, each item ends in LF", MultiSz({"Tcpip", "NetTcpPortSharing"}), "Tcpip\nNetTcpPortSharing\n"},
      {"empty multi string", Raw(kRegMultiSz, {0, 0}), ""},
      {"dword 2", Raw(kRegDword, {2, 0, 0, 0}), "2"},
      {"dword with all bits set", Raw(kRegDword, {0xFF, 0xFF, 0xFF, 0xFF}), "-1"},
      {"qword", Raw(kRegQword, {0, 0, 0, 0, 1, 0, 0, 0}), "4294967296"},
      {"negative qword", Raw(kRegQword, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "-2"},
      {"binary", Raw(kRegBinary, {0x01, 0xAB, 0x00}), "01,AB,00"},
      {"binary capped at 2096 bytes", Raw(kRegBinary, big), bigText},
      {"empty binary", Raw(kRegBinary, {}), ""},
      {"short dword", Raw(kRegDword, {1}), ""},
      {"other type", Raw(9, {1, 2}), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RegValueText(c.value, sys), c.text) << c.what;
}

TEST(RegReadValue, KeyPathWithBackslashesOnBothEndsReadsTheSameKey) {
  FakeRegistry reg;
  FakePlatform parts{reg};
  Platform p = parts.platform();
  reg.SetRegString("SYSTEM\\CurrentControlSet\\Services\\A", "DisplayName", "Alpha");
  EXPECT_EQ(RegReadValue(p, RegRoot::LocalMachine, "\\SYSTEM\\CurrentControlSet\\Services\\A\\",
                         "DisplayName"),
            "Alpha");
  EXPECT_EQ(RegReadValue(p, RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\A",
                         "DisplayName"),
            "Alpha");
  EXPECT_EQ(RegReadValue(p, RegRoot::LocalMachine, "SYSTEM\\Missing", "DisplayName"), "");
  EXPECT_EQ(RegReadValue(p, RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\A",
                         "Missing"),
            "");
}

TEST(RegReadValue, AClearFlagReadsThe32BitViewOfSoftwareAndASetOneThe64BitView) {
  FakeRegistry reg;
  FakePlatform parts{reg};
  Platform p = parts.platform();
  const std::string uninstall = "Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  reg.SetRegString("SOFTWARE\\Wow6432Node\\" + uninstall + "Client", "DisplayName", "32-bit client");
  reg.SetRegString("SOFTWARE\\" + uninstall + "Server", "DisplayName", "64-bit server");
  reg.SetRegString("SYSTEM\\CurrentControlSet\\Services\\S", "Start", "3", kRegSz);
  EXPECT_EQ(RegReadValue(p, RegRoot::LocalMachine, "SOFTWARE\\" + uninstall + "Client", "DisplayName"), "32-bit client");
  EXPECT_EQ(RegReadValue(p, RegRoot::LocalMachine, "SOFTWARE\\" + uninstall + "Client", "DisplayName", true), "");
  EXPECT_EQ(RegReadValue(p, RegRoot::LocalMachine, "SOFTWARE\\" + uninstall + "Server", "DisplayName", true),
            "64-bit server");
  EXPECT_EQ(RegReadValue(p, RegRoot::LocalMachine, "SOFTWARE\\" + uninstall + "Server", "DisplayName"), "");
  EXPECT_EQ(RegEnumSubKey(p, RegRoot::LocalMachine, "SOFTWARE\\" + uninstall, 0), "Client");
  EXPECT_EQ(RegEnumSubKey(p, RegRoot::LocalMachine, "SOFTWARE\\" + uninstall, 1), "");
  EXPECT_EQ(RegEnumSubKey(p, RegRoot::LocalMachine, "SOFTWARE\\" + uninstall, 0, true), "Server");
  for (bool view64 : {false, true})
    EXPECT_EQ(RegReadValue(p, RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\S", "Start", view64), "3")
        << "keys outside SOFTWARE are one for both views";
}

TEST(RegEnum, EnumeratesByIndexUntilEmpty) {
  FakeRegistry reg;
  FakePlatform parts{reg};
  Platform p = parts.platform();
  reg.SetRegString("SYSTEM\\Services\\A", "DisplayName", "a");
  reg.SetRegString("SYSTEM\\Services\\A", "ImagePath", "b");
  reg.AddRegKey("SYSTEM\\Services\\B");
  EXPECT_EQ(RegEnumSubKey(p, RegRoot::LocalMachine, "SYSTEM\\Services\\", 0), "A");
  EXPECT_EQ(RegEnumSubKey(p, RegRoot::LocalMachine, "SYSTEM\\Services\\", 1), "B");
  EXPECT_EQ(RegEnumSubKey(p, RegRoot::LocalMachine, "SYSTEM\\Services\\", 2), "");
  EXPECT_EQ(RegEnumSubKey(p, RegRoot::LocalMachine, "SYSTEM\\Services\\B", 0), "") << "key without subkeys";
  EXPECT_EQ(RegEnumValueName(p, RegRoot::LocalMachine, "\\SYSTEM\\Services\\A", 1), "ImagePath");
  EXPECT_EQ(RegEnumValueName(p, RegRoot::LocalMachine, "SYSTEM\\Services\\A", 2), "");
}

}  // namespace
}  // namespace ferrule::testing

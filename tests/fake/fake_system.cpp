#include "fake/fake_system.h"

#include <algorithm>

#include "common/text.h"
#include "fake/fake_codepages.h"

namespace ferrule::testing {

FakeSystem::FakeSystem() {
  SetEnv("comspec", "C:\\windows\\system32\\cmd.exe");
  SetEnv("windir", "C:\\windows");
  SetEnv("systemroot", "C:\\windows");
  SetEnv("temp", "C:\\Users\\user1\\Temp");
  SetEnv("appdata", "C:\\Users\\user1\\AppData\\Roaming");
  SetEnv("programfiles", "C:\\Program Files");
  SetEnv("programfiles(x86)", "C:\\Program Files (x86)");
  SetEnv("computername", "DEVBOX");
  SetEnv("userdomain", "domain1");
  SetEnv("username", "user1");
}

void FakeSystem::SetEnv(const std::string& name, const std::string& value) { env[ToLower(name)] = value; }

std::string FakeSystem::GetEnv(const std::string& name) {
  auto it = env.find(ToLower(name));
  return it == env.end() ? "" : it->second;
}

std::optional<std::string> FakeSystem::ExpandEnvironment(const std::string& text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t open = text.find('%', pos);
    std::size_t close = open == std::string::npos ? open : text.find('%', open + 1);
    if (close == std::string::npos) break;
    out += text.substr(pos, open - pos);
    const std::string name = text.substr(open + 1, close - open - 1);
    auto it = env.find(ToLower(name));
    out += it == env.end() ? text.substr(open, close - open + 1) : it->second;
    pos = close + 1;
  }
  out += text.substr(std::min(pos, text.size()));
  return out;
}

RelaunchOutcome FakeSystem::RelaunchElevated(const std::string& copyPath, const std::string& parameters) {
  if (!copyPath.empty() && fileSystem) fileSystem->CopyFile(exePath, copyPath, true);
  if (relaunchOutcome.kind == RelaunchOutcome::Started) relaunches.emplace_back(copyPath, parameters);
  return relaunchOutcome;
}

namespace {

// The arguments of a command line as CommandLineToArgvW splits them: blanks
// and tabs part them outside quotes; 2n backslashes before a quote are n
// backslashes and the quote opens or closes; 2n+1 are n and a literal quote;
// backslashes before anything else stand for themselves.
std::vector<std::string> SplitArguments(const std::string& line) {
  std::vector<std::string> out;
  std::string current;
  bool inArgument = false, quoted = false;
  for (std::size_t i = 0; i < line.size();) {
    const char c = line[i];
    if ((c == ' ' || c == '\t') && !quoted) {
      if (inArgument) out.push_back(current);
      current.clear();
      inArgument = false;
      ++i;
      continue;
    }
    inArgument = true;
    if (c == '\\') {
      std::size_t n = 0;
      while (i < line.size() && line[i] == '\\') ++n, ++i;
      if (i < line.size() && line[i] == '"') {
        current.append(n / 2, '\\');
        if (n % 2) {
          current += '"';
          ++i;
        }
      } else {
        current.append(n, '\\');
      }
    } else if (c == '"') {
      quoted = !quoted;
      ++i;
    } else {
      current += c;
      ++i;
    }
  }
  if (inArgument) out.push_back(current);
  return out;
}

}  // namespace

bool FakeSystem::BecomeRelaunchedProcess() {
  if (relaunches.empty()) return false;
  const auto& [copyPath, parameters] = relaunches.back();
  admin = relaunchGivesAdmin;
  if (!copyPath.empty()) exePath = copyPath;
  arguments = SplitArguments(parameters);
  return true;
}

std::string FakeSystem::ShellFolderPath(ShellFolder folder) {
  return folder == ShellFolder::Desktop ? desktop : commonDesktop;
}

namespace {

// A code page's bytes as characters; the fake knows the code pages of
// kCodePages, and any other number reads as 1252.
const CodePageTable& TableOf(int number) {
  for (const CodePageTable& table : kCodePages)
    if (table.number == number) return table;
  return kCodePages[0];
}

std::string FromCodePage(int number, const std::string& bytes) {
  const CodePageTable& table = TableOf(number);
  std::u16string units;
  for (unsigned char c : bytes) units.push_back(c < 0x80 ? c : table.high[c - 0x80]);
  return Utf16ToUtf8(units);
}

// What the code page lacks becomes "?", never a look-alike (no best fit).
std::string ToCodePage(int number, const std::string& text) {
  const CodePageTable& table = TableOf(number);
  std::string out;
  const std::u16string units = Utf8ToUtf16(text);
  for (std::size_t k = 0; k < units.size(); ++k) {
    const char16_t u = units[k];
    // A character beyond the first plane is one "?", not two.
    if (u >= 0xD800 && u < 0xDC00 && k + 1 < units.size() && units[k + 1] >= 0xDC00 && units[k + 1] < 0xE000) ++k;
    char byte = '?';
    if (u < 0x80) {
      byte = static_cast<char>(u);
    } else {
      for (int i = 0; i < 128; ++i)
        if (table.high[i] == u) byte = static_cast<char>(0x80 + i);
    }
    out.push_back(byte);
  }
  return out;
}

}  // namespace

std::string FakeSystem::Utf8ToAnsi(const std::string& text) { return ToCodePage(ansiCodePage, text); }

std::string FakeSystem::AnsiToUtf8(const std::string& text) { return FromCodePage(ansiCodePage, text); }

std::string FakeSystem::OemToUtf8(const std::string& text) { return FromCodePage(oemCodePage, text); }

std::string FakeSystem::LanguageName(std::uint16_t languageId) {
  return languageId == 0x0409 ? "English (United States)" : "Language " + std::to_string(languageId);
}

namespace {

class FakeClaim : public RunClaim {
 public:
  explicit FakeClaim(int& held) : held_(held) { ++held_; }
  ~FakeClaim() override { --held_; }

 private:
  int& held_;
};

}  // namespace

std::unique_ptr<RunClaim> FakeSystem::ClaimOnlyRun(const std::string& who, std::string* holder) {
  if (otherRun || claimsHeld > 0) {
    if (holder) *holder = otherRun ? *otherRun : claims.back();
    return nullptr;
  }
  claims.push_back(who);
  return std::make_unique<FakeClaim>(claimsHeld);
}

}  // namespace ferrule::testing

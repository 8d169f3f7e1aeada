#include "fake/fake_machine.h"

#include <algorithm>

#include "common/text.h"

namespace ferrule::testing {

namespace {

bool WildcardMatch(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*" || pattern == "*") return true;
  const std::string p = ToLower(pattern), n = ToLower(name);
  std::size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

std::string ParentOf(const std::string& path) {
  std::string folder = FolderOf(path);
  if (!folder.empty()) folder.pop_back();
  return folder;
}

class FakeProcess : public Process {
 public:
  explicit FakeProcess(int waits) : remaining(waits) {}
  bool HasEnded() override { return remaining <= 0; }
  int remaining;
};

class FakeCaptured : public CapturedProcess {
 public:
  explicit FakeCaptured(std::string output) : output_(std::move(output)) {}
  // Hands the output over in small pieces, as a pipe would.
  bool Read(std::string& out) override {
    if (pos_ >= output_.size()) return false;
    const std::size_t n = std::min<std::size_t>(7, output_.size() - pos_);
    out.append(output_, pos_, n);
    pos_ += n;
    return true;
  }

 private:
  std::string output_;
  std::size_t pos_ = 0;
};

void PutWord(std::string& b, std::size_t at, std::size_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void Pad4(std::string& b) {
  while (b.size() % 4) b.push_back('\0');
}

// A node: header, key, padding, value, padding, children; length patched last.
std::string Node(const std::string& key, const std::string& value, std::size_t valueLength, bool text,
                 const std::vector<std::string>& children) {
  std::string b(6, '\0');
  for (char16_t u : Utf8ToUtf16(key)) {
    b.push_back(static_cast<char>(u & 0xFF));
    b.push_back(static_cast<char>(u >> 8));
  }
  b.append(2, '\0');
  Pad4(b);
  b += value;
  for (const std::string& child : children) {
    Pad4(b);
    b += child;
  }
  PutWord(b, 0, b.size());
  PutWord(b, 2, valueLength);
  PutWord(b, 4, text ? 1 : 0);
  return b;
}

}  // namespace

std::string MakeVersionBlock(const std::vector<std::pair<std::string, std::string>>& fields, std::uint16_t language,
                             std::uint16_t codePage) {
  std::vector<std::string> strings;
  for (const auto& [name, value] : fields) {
    std::string v;
    std::u16string units = Utf8ToUtf16(value);
    for (char16_t u : units) {
      v.push_back(static_cast<char>(u & 0xFF));
      v.push_back(static_cast<char>(u >> 8));
    }
    v.append(2, '\0');
    strings.push_back(Node(name, v, units.size() + 1, true, {}));
  }
  char key[16];
  std::snprintf(key, sizeof key, "%04X%04X", language, codePage);
  std::string table = Node(key, "", 0, true, strings);
  std::string stringInfo = Node("StringFileInfo", "", 0, true, {table});
  std::string translation(4, '\0');
  PutWord(translation, 0, language);
  PutWord(translation, 2, codePage);
  std::string var = Node("Translation", translation, 4, false, {});
  std::string varInfo = Node("VarFileInfo", "", 0, true, {var});
  std::string fixed(52, '\0');
  PutWord(fixed, 0, 0x04BD);
  PutWord(fixed, 2, 0xFEEF);
  return Node("VS_VERSION_INFO", fixed, 52, false, {stringInfo, varInfo});
}

RegValue RegString(const std::string& text, std::uint32_t type) {
  RegValue v;
  v.type = type;
  for (char16_t u : Utf8ToUtf16(text)) {
    v.data.push_back(static_cast<std::uint8_t>(u & 0xFF));
    v.data.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  v.data.push_back(0);
  v.data.push_back(0);
  return v;
}

FakeMachine::FakeMachine() {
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
  AddFolder("C:\\Users\\user1\\Temp");
  AddFolder("C:\\Users\\user1\\AppData\\Roaming");
  AddFile(exePath, "MZ", MakeVersionBlock({{"FileVersion", "1.2.3.4"}}));
}

void FakeMachine::SetEnv(const std::string& name, const std::string& value) { env[ToLower(name)] = value; }

std::string FakeMachine::GetEnv(const std::string& name) {
  auto it = env.find(ToLower(name));
  return it == env.end() ? "" : it->second;
}

std::optional<std::string> FakeMachine::ExpandEnvironment(const std::string& text) {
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

bool FakeMachine::RelaunchElevated(const std::string& copyPath, const std::string& parameters) {
  relaunches.emplace_back(copyPath, parameters);
  if (!copyPath.empty()) CopyFile(exePath, copyPath, true);
  return true;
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

void FakeMachine::BecomeRelaunchedProcess() {
  if (relaunches.empty()) return;
  const auto& [copyPath, parameters] = relaunches.back();
  admin = true;
  if (!copyPath.empty()) exePath = copyPath;
  arguments = SplitArguments(parameters);
  calls.clear();
}

std::string FakeMachine::ShellFolderPath(ShellFolder folder) {
  return folder == ShellFolder::Desktop ? desktop : commonDesktop;
}

namespace {

// Windows-1252, the ANSI code page of a Western European Windows: 0x80 to
// 0x9F hold typographic quotes, dashes and a few letters; 0x81, 0x8D, 0x8F,
// 0x90 and 0x9D stand for the control characters of the same number, as
// MultiByteToWideChar maps them. 0xA0 to 0xFF are Latin-1.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t FromCp1252(unsigned char c) { return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c; }

}  // namespace

std::string FakeMachine::Utf8ToAnsi(const std::string& text) {
  // What the code page lacks becomes "?", never a look-alike (no best fit).
  std::string out;
  const std::u16string units = Utf8ToUtf16(text);
  for (std::size_t k = 0; k < units.size(); ++k) {
    const char16_t u = units[k];
    // A character beyond the first plane is one "?", not two.
    if (u >= 0xD800 && u < 0xDC00 && k + 1 < units.size() && units[k + 1] >= 0xDC00 && units[k + 1] < 0xE000) ++k;
    char byte = '?';
    if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
      byte = static_cast<char>(u);
    } else {
      for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == u) byte = static_cast<char>(0x80 + i);
    }
    out.push_back(byte);
  }
  return out;
}

std::string FakeMachine::AnsiToUtf8(const std::string& text) {
  std::u16string units;
  for (unsigned char c : text) units.push_back(FromCp1252(c));
  return Utf16ToUtf8(units);
}

std::string FakeMachine::LanguageName(std::uint16_t languageId) {
  return languageId == 0x0409 ? "English (United States)" : "Language " + std::to_string(languageId);
}

// ---------------------------------------------------------------- registry

namespace {

// Where a key of one view lies: the 32-bit view of SOFTWARE is its
// Wow6432Node branch.
std::string InView(const std::string& path, RegView view) {
  static const std::string kSoftware = "software\\";
  const std::string lower = ToLower(path);
  if (view == RegView::Bits64 || lower.compare(0, kSoftware.size(), kSoftware) != 0 ||
      lower.compare(0, kSoftware.size() + 12, kSoftware + "wow6432node\\") == 0)
    return path;
  return path.substr(0, kSoftware.size()) + "Wow6432Node\\" + path.substr(kSoftware.size());
}

}  // namespace

FakeMachine::Key* FakeMachine::FindKey(const std::string& path) {
  auto it = keys_.find(ToLower(path));
  return it == keys_.end() ? nullptr : &it->second;
}

FakeMachine::Key& FakeMachine::MakeKey(const std::string& path) {
  if (Key* k = FindKey(path)) return *k;
  const std::size_t cut = path.rfind('\\');
  if (cut != std::string::npos) MakeKey(path.substr(0, cut)).subKeys.push_back(path.substr(cut + 1));
  return keys_[ToLower(path)];
}

void FakeMachine::AddRegKey(const std::string& keyPath) { MakeKey(keyPath); }

void FakeMachine::SetRegValue(const std::string& keyPath, const std::string& name, const RegValue& value) {
  Key& key = MakeKey(keyPath);
  for (auto& [n, v] : key.values)
    if (EqualsNoCase(n, name)) {
      v = value;
      return;
    }
  key.values.emplace_back(name, value);
}

void FakeMachine::SetRegString(const std::string& keyPath, const std::string& name, const std::string& value,
                               std::uint32_t type) {
  SetRegValue(keyPath, name, RegString(value, type));
}

std::optional<RegValue> FakeMachine::QueryValue(RegRoot, const std::string& path, const std::string& name, RegView view) {
  Key* key = FindKey(InView(path, view));
  if (!key) return std::nullopt;
  for (auto& [n, v] : key->values)
    if (EqualsNoCase(n, name)) return v;
  return std::nullopt;
}

std::optional<std::string> FakeMachine::EnumSubKey(RegRoot, const std::string& path, int index, RegView view) {
  Key* key = FindKey(InView(path, view));
  if (!key || index < 0 || index >= static_cast<int>(key->subKeys.size())) return std::nullopt;
  return key->subKeys[index];
}

std::optional<std::string> FakeMachine::EnumValueName(RegRoot, const std::string& path, int index, RegView view) {
  Key* key = FindKey(InView(path, view));
  if (!key || index < 0 || index >= static_cast<int>(key->values.size())) return std::nullopt;
  return key->values[index].first;
}

// ------------------------------------------------------------- file system

void FakeMachine::AddFolder(const std::string& path) {
  std::string p = path;
  while (!p.empty() && p.back() == '\\') p.pop_back();
  if (p.empty() || folders_.count(ToLower(p))) return;
  folders_[ToLower(p)] = p;
  const std::string parent = ParentOf(p);
  if (!parent.empty()) AddFolder(parent);
}

void FakeMachine::AddFile(const std::string& path, const std::string& bytes, const std::string& versionBlock) {
  files_[ToLower(path)] = File{path, bytes, versionBlock};
  AddFolder(ParentOf(path));
}

bool FakeMachine::HasFile(const std::string& path) const { return files_.count(ToLower(path)) != 0; }

std::string FakeMachine::FileText(const std::string& path) const {
  auto it = files_.find(ToLower(path));
  return it == files_.end() ? "" : it->second.bytes;
}

std::vector<DirEntry> FakeMachine::ListFolder(const std::string& folder, const std::string& pattern) {
  std::vector<DirEntry> entries;
  if (!FolderExists(folder)) return entries;
  const std::string prefix = ToLower(folder) + "\\";
  for (const auto& [lower, f] : folders_)
    if (FolderOf(lower) == prefix && WildcardMatch(pattern, FileNameOf(f))) entries.push_back({FileNameOf(f), true});
  for (const auto& [lower, f] : files_)
    if (FolderOf(lower) == prefix && WildcardMatch(pattern, FileNameOf(f.path)))
      entries.push_back({FileNameOf(f.path), false});
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return ToLower(a.name) < ToLower(b.name); });
  return entries;
}

bool FakeMachine::FolderExists(const std::string& path) {
  std::string p = path;
  while (!p.empty() && p.back() == '\\') p.pop_back();
  return folders_.count(ToLower(p)) != 0;
}

std::optional<std::uint64_t> FakeMachine::FileSize(const std::string& path) {
  auto it = files_.find(ToLower(path));
  if (it == files_.end()) return std::nullopt;
  return it->second.bytes.size();
}

bool FakeMachine::CanOpenForReading(const std::string& path) {
  return HasFile(path) && !lockedFiles.count(ToLower(path));
}

std::optional<std::string> FakeMachine::ReadFile(const std::string& path) {
  auto it = files_.find(ToLower(path));
  if (it == files_.end()) return std::nullopt;
  return it->second.bytes;
}

bool FakeMachine::WriteFile(const std::string& path, const std::string& bytes) {
  if (!FolderExists(ParentOf(path)) || lockedFiles.count(ToLower(path)) || readOnlyFiles.count(ToLower(path)))
    return false;
  files_[ToLower(path)] = File{path, bytes, ""};
  writes.emplace_back(path, bytes);
  return true;
}

bool FakeMachine::DeleteFile(const std::string& path) {
  deletedFiles.push_back(path);
  if (readOnlyFiles.count(ToLower(path)) || lockedFiles.count(ToLower(path))) return false;
  return files_.erase(ToLower(path)) != 0;
}

bool FakeMachine::CopyFile(const std::string& from, const std::string& to, bool overwrite) {
  auto it = files_.find(ToLower(from));
  if (it == files_.end() || !FolderExists(ParentOf(to)) || (!overwrite && HasFile(to)) ||
      readOnlyFiles.count(ToLower(to)))
    return false;
  File copy = it->second;
  copy.path = to;
  files_[ToLower(to)] = copy;
  return true;
}

bool FakeMachine::MoveFile(const std::string& from, const std::string& to) {
  auto it = files_.find(ToLower(from));
  if (it == files_.end() || lockedFiles.count(ToLower(from)) || !FolderExists(ParentOf(to))) return false;
  // Only a change of letter case may keep the name of an existing file.
  const bool sameFile = ToLower(from) == ToLower(to);
  if (!sameFile && (HasFile(to) || FolderExists(to))) return false;
  File moved = it->second;
  moved.path = to;
  files_.erase(it);
  files_[ToLower(to)] = moved;
  if (!sameFile && readOnlyFiles.erase(ToLower(from))) readOnlyFiles.insert(ToLower(to));
  return true;
}

bool FakeMachine::ClearReadOnly(const std::string& path) {
  readOnlyFiles.erase(ToLower(path));
  return HasFile(path);
}

bool FakeMachine::CreateFolder(const std::string& path) {
  if (!FolderExists(ParentOf(path)) || FolderExists(path)) return false;
  AddFolder(path);
  return true;
}

bool FakeMachine::RemoveFolder(const std::string& path) {
  std::string p = path;
  while (!p.empty() && p.back() == '\\') p.pop_back();
  const std::string lower = ToLower(p);
  if (folderLinks.erase(lower)) {
    // The link goes; its target's content is no longer seen through it.
    const std::string below = lower + "\\";
    for (auto it = files_.begin(); it != files_.end();) it = it->first.rfind(below, 0) == 0 ? files_.erase(it) : ++it;
    for (auto it = folders_.begin(); it != folders_.end();)
      it = it->first.rfind(below, 0) == 0 ? folders_.erase(it) : ++it;
    folders_.erase(lower);
    removedFolders.push_back(p);
    return true;
  }
  if (!FolderExists(p) || !ListFolder(p, "*").empty()) return false;
  folders_.erase(lower);
  removedFolders.push_back(p);
  return true;
}

std::string FakeMachine::VersionResource(const std::string& path) {
  auto it = files_.find(ToLower(path));
  return it == files_.end() ? "" : it->second.versionBlock;
}

// --------------------------------------------------------------- processes

std::unique_ptr<Process> FakeMachine::ShellStart(const std::string& file, const std::string& parameters,
                                                 const std::string& workingFolder, bool show) {
  ProcessCall call;
  call.file = file;
  call.parameters = parameters;
  call.workingFolder = workingFolder;
  call.shown = show;
  calls.push_back(call);
  ProcessBehaviour b = onProcess ? onProcess(call) : ProcessBehaviour{};
  if (!b.starts) return nullptr;
  return std::make_unique<FakeProcess>(b.waits);
}

std::unique_ptr<CapturedProcess> FakeMachine::StartCaptured(const std::string& commandLine,
                                                            const std::string& workingFolder, bool show,
                                                            const EnvironmentAdditions& extra) {
  ProcessCall call;
  call.captured = true;
  call.commandLine = commandLine;
  call.workingFolder = workingFolder;
  call.shown = show;
  call.extra = extra;
  calls.push_back(call);
  ProcessBehaviour b = onProcess ? onProcess(call) : ProcessBehaviour{};
  if (!b.starts) return nullptr;
  return std::make_unique<FakeCaptured>(b.output);
}

// ---------------------------------------------------------------- services

FakeMachine::FakeService* FakeMachine::FindService(const std::string& name) {
  for (FakeService& s : services)
    if (EqualsNoCase(s.name, name)) return &s;
  return nullptr;
}

std::optional<std::vector<ServiceStatusEntry>> FakeMachine::EnumerateServices() {
  if (!serviceManagerOpens) return std::nullopt;
  std::vector<ServiceStatusEntry> out;
  for (const FakeService& s : services) out.push_back({s.name, s.state});
  return out;
}

bool FakeMachine::StartService(const std::string& name) {
  serviceRequests.push_back("start " + name);
  FakeService* s = FindService(name);
  if (!s || s->state != kServiceStopped) return false;
  s->state = kServiceRunning;
  return true;
}

bool FakeMachine::StopService(const std::string& name) {
  serviceRequests.push_back("stop " + name);
  FakeService* s = FindService(name);
  if (!s || s->state != kServiceRunning) return false;
  s->state = kServiceStopped;
  return true;
}

std::optional<int> FakeMachine::QueryServiceState(const std::string& name) {
  FakeService* s = FindService(name);
  if (!s) return std::nullopt;
  return s->state;
}

bool FakeMachine::DeleteService(const std::string& name) {
  serviceRequests.push_back("delete " + name);
  for (auto it = services.begin(); it != services.end(); ++it)
    if (EqualsNoCase(it->name, name)) {
      services.erase(it);
      return true;
    }
  return false;
}

// ---------------------------------------------------------------------- ui

bool FakeMachine::Create(const WindowSpec& layout) {
  windowCreated = true;
  windowSpec = layout;
  status[0] = layout.initialStatus;
  for (const ControlSpec& c : layout.controls) {
    FakeControl& fc = controls[c.id];
    fc.layout = c;
    fc.text = (c.kind == ControlKind::DropDownList || c.kind == ControlKind::TabPanel) ? "" : c.caption;
    fc.tooltip = c.tooltip;
    fc.enabled = c.enabled;
    fc.checked = c.checked;
    fc.items = c.items;
    fc.selected = c.selected;
  }
  return true;
}

FakeControl* FakeMachine::Find(int id) {
  auto it = controls.find(id);
  return it == controls.end() ? nullptr : &it->second;
}

void FakeMachine::Enable(int id, bool enabled) {
  if (FakeControl* c = Find(id)) c->enabled = enabled;
}
bool FakeMachine::IsEnabled(int id) {
  FakeControl* c = Find(id);
  return c && c->enabled;
}
std::string FakeMachine::GetText(int id) {
  FakeControl* c = Find(id);
  if (!c) return "";
  if (c->layout.kind == ControlKind::DropDownList)
    return c->selected >= 0 && c->selected < static_cast<int>(c->items.size()) ? c->items[c->selected] : "";
  return c->text;
}
void FakeMachine::SetText(int id, const std::string& text) {
  if (FakeControl* c = Find(id)) c->text = text;
}
void FakeMachine::SetTooltip(int id, const std::string& text) {
  if (FakeControl* c = Find(id)) c->tooltip = text;
}
bool FakeMachine::IsChecked(int id) {
  FakeControl* c = Find(id);
  return c && c->checked;
}
void FakeMachine::SetChecked(int id, bool checked) {
  FakeControl* c = Find(id);
  if (!c) return;
  // Options of one group exclude each other.
  if (checked && c->layout.kind == ControlKind::Option)
    for (auto& [other, oc] : controls)
      if (oc.layout.kind == ControlKind::Option) oc.checked = false;
  c->checked = checked;
}
void FakeMachine::ClearItems(int id) {
  if (FakeControl* c = Find(id)) {
    c->items.clear();
    c->selected = -1;
  }
}
void FakeMachine::AddItem(int id, const std::string& text) {
  if (FakeControl* c = Find(id)) c->items.push_back(text);
}
void FakeMachine::InsertItem(int id, int position, const std::string& text) {
  FakeControl* c = Find(id);
  if (!c) return;
  if (position < 0 || position > static_cast<int>(c->items.size())) position = static_cast<int>(c->items.size());
  c->items.insert(c->items.begin() + position, text);
  if (c->selected >= position) ++c->selected;
}
void FakeMachine::RemoveItem(int id, int position) {
  FakeControl* c = Find(id);
  if (!c || position < 0 || position >= static_cast<int>(c->items.size())) return;
  c->items.erase(c->items.begin() + position);
  if (c->selected == position) c->selected = -1;
  else if (c->selected > position) --c->selected;
}
int FakeMachine::ItemCount(int id) {
  FakeControl* c = Find(id);
  return c ? static_cast<int>(c->items.size()) : 0;
}
std::string FakeMachine::ItemText(int id, int position) {
  FakeControl* c = Find(id);
  if (!c || position < 0 || position >= static_cast<int>(c->items.size())) return "";
  return c->items[position];
}
void FakeMachine::SetItemText(int id, int position, const std::string& text) {
  FakeControl* c = Find(id);
  if (!c || position < 0 || position >= static_cast<int>(c->items.size())) return;
  c->items[position] = text;
}
int FakeMachine::SelectedItem(int id) {
  FakeControl* c = Find(id);
  return c ? c->selected : -1;
}
void FakeMachine::SelectItem(int id, int position) {
  FakeControl* c = Find(id);
  if (!c) return;
  c->selected = (position >= 0 && position < static_cast<int>(c->items.size())) ? position : -1;
  if (c->layout.kind == ControlKind::EditableCombo && c->selected >= 0) c->text = c->items[c->selected];
}
void FakeMachine::ClearRows(int id) {
  if (FakeControl* c = Find(id)) {
    c->rows.clear();
    c->rowColours.clear();
    c->selected = -1;
  }
}
void FakeMachine::InsertRow(int id, int position, const std::vector<std::string>& cells, std::uint32_t colour) {
  FakeControl* c = Find(id);
  if (!c) return;
  if (position < 0 || position > static_cast<int>(c->rows.size())) position = static_cast<int>(c->rows.size());
  c->rows.insert(c->rows.begin() + position, cells);
  c->rowColours.insert(c->rowColours.begin() + position, colour);
}
int FakeMachine::RowCount(int id) {
  FakeControl* c = Find(id);
  return c ? static_cast<int>(c->rows.size()) : 0;
}
std::string FakeMachine::RowCell(int id, int row, int column) {
  FakeControl* c = Find(id);
  if (!c || row < 0 || row >= static_cast<int>(c->rows.size())) return "";
  const auto& cells = c->rows[row];
  return column >= 0 && column < static_cast<int>(cells.size()) ? cells[column] : "";
}
int FakeMachine::SelectedRow(int id) {
  FakeControl* c = Find(id);
  return c && c->layout.kind == ControlKind::List ? c->selected : -1;
}
void FakeMachine::SelectRow(int id, int row) {
  FakeControl* c = Find(id);
  if (c) c->selected = (row >= 0 && row < static_cast<int>(c->rows.size())) ? row : -1;
}

void FakeMachine::AppendLog(const std::string& text) {
  logText += text + "\r\n";
  logLines.push_back(text);
}

void FakeMachine::SetStatus(int field, const std::string& text) {
  if (field != 0 && field != 1) return;
  status[field] = text;
  statusHistory[field].push_back(text);
}

std::vector<std::string> FakeMachine::LogMessages() const {
  std::vector<std::string> out;
  for (const std::string& line : logLines) out.push_back(line.size() >= 20 ? line.substr(20) : line);
  return out;
}

bool FakeMachine::Logged(const std::string& message) const {
  const std::vector<std::string> messages = LogMessages();
  return std::find(messages.begin(), messages.end(), message) != messages.end();
}

MsgAnswer FakeMachine::MessageBox(const std::string& caption, const std::string& text, MsgButtons buttons,
                                  MsgIcon icon) {
  messages.push_back({caption, text, buttons, icon});
  if (!messageAnswers.empty()) {
    MsgAnswer a = messageAnswers.front();
    messageAnswers.pop_front();
    return a;
  }
  return buttons == MsgButtons::Ok || buttons == MsgButtons::OkCancel ? MsgAnswer::Ok : MsgAnswer::No;
}

std::string FakeMachine::InputPrompt(const std::string& title, const std::string&, const std::string&) {
  promptTitles.push_back(title);
  if (promptAnswers.empty()) return "";
  std::string a = promptAnswers.front();
  promptAnswers.pop_front();
  return a;
}

std::string FakeMachine::BrowseForFolder(const std::string& title, const std::string&) {
  folderDialogTitles.push_back(title);
  if (onFolderDialog) onFolderDialog();
  if (folderAnswers.empty()) return "";
  std::string a = folderAnswers.front();
  folderAnswers.pop_front();
  return a;
}

std::vector<std::string> FakeMachine::OpenFiles(const std::string& title, const std::string& filter, bool multiple,
                                                const std::string& initialFile) {
  fileDialogs.push_back({title, filter, initialFile, multiple});
  if (fileAnswers.empty()) return {};
  std::vector<std::string> a = fileAnswers.front();
  fileAnswers.pop_front();
  return a;
}

UiEvent FakeMachine::WaitEvent() {
  if (events.empty()) return UiEvent{UiEvent::Control, 6};
  UiEvent e = events.front();
  events.pop_front();
  return e;
}

WaitResult FakeMachine::WaitForProcessOrInput(Process& process, int timeoutMs) {
  ++waitCalls;
  auto& p = static_cast<FakeProcess&>(process);
  if (!eventsDuringWait.empty()) return WaitResult::Input;
  if (p.remaining > 0) {
    --p.remaining;
    tick += static_cast<std::uint64_t>(timeoutMs);
    return p.remaining > 0 ? WaitResult::Timeout : WaitResult::Ended;
  }
  return WaitResult::Ended;
}

void FakeMachine::DrainMessagesDroppingEvents() {
  while (!eventsDuringWait.empty()) {
    droppedEvents.push_back(eventsDuringWait.front());
    eventsDuringWait.pop_front();
  }
}

}  // namespace ferrule::testing

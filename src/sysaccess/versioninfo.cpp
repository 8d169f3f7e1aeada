#include "sysaccess/versioninfo.h"

#include <cstdio>

#include "common/text.h"

namespace ferrule {

namespace {

// One node of the resource tree: wLength, wValueLength, wType, szKey,
// padding, value, padding, children; all 32-bit aligned from the block start.
struct Node {
  std::string key;
  std::size_t valueStart = 0, valueBytes = 0, childrenStart = 0, end = 0;
  bool text = false;
};

std::uint16_t Word(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::size_t Align4(std::size_t n) { return (n + 3) & ~static_cast<std::size_t>(3); }

bool ReadNode(const std::string& b, std::size_t at, std::size_t limit, Node& node) {
  if (at + 6 > limit) return false;
  const std::size_t length = Word(b, at);
  if (length < 6 || at + length > limit) return false;
  node.end = at + length;
  const std::size_t valueLength = Word(b, at + 2);
  node.text = Word(b, at + 4) == 1;
  std::u16string key;
  std::size_t pos = at + 6;
  while (pos + 1 < node.end && Word(b, pos) != 0) {
    key.push_back(static_cast<char16_t>(Word(b, pos)));
    pos += 2;
  }
  pos += 2;
  node.key = Utf16ToUtf8(key);
  node.valueStart = Align4(pos);
  if (node.valueStart > node.end) node.valueStart = node.end;
  // Text values count characters; tools disagree, so text runs to its NUL.
  std::size_t bytes = node.text ? valueLength * 2 : valueLength;
  if (node.valueStart + bytes > node.end) bytes = node.end - node.valueStart;
  node.valueBytes = bytes;
  node.childrenStart = Align4(node.valueStart + bytes);
  return true;
}

template <typename F>
void ForEachChild(const std::string& b, const Node& parent, F&& visit) {
  std::size_t pos = parent.childrenStart;
  while (pos < parent.end) {
    Node child;
    if (!ReadNode(b, pos, parent.end, child)) return;
    visit(child);
    pos = Align4(child.end);
  }
}

std::string TextValue(const std::string& b, const Node& node) {
  std::u16string value;
  for (std::size_t pos = node.valueStart; pos + 1 < node.end; pos += 2) {
    std::uint16_t unit = Word(b, pos);
    if (unit == 0) break;
    value.push_back(static_cast<char16_t>(unit));
  }
  return Utf16ToUtf8(value);
}

const char* const kFieldNames[] = {"FileVersion",  "FileDescription", "LegalCopyright", "InternalName",
                                   "OriginalFilename", "ProductName", "ProductVersion", "CompanyName",
                                   "LegalTrademarks",  "SpecialBuild", "PrivateBuild",  "Comments"};

}  // namespace

bool ParseVersionResource(const std::string& block, VersionResourceData& out) {
  Node root;
  if (!ReadNode(block, 0, block.size(), root) || root.key != "VS_VERSION_INFO") return false;
  ForEachChild(block, root, [&](const Node& section) {
    if (section.key == "StringFileInfo") {
      ForEachChild(block, section, [&](const Node& table) {
        auto& fields = out.tables[ToUpper(table.key)];
        ForEachChild(block, table, [&](const Node& field) { fields.emplace(field.key, TextValue(block, field)); });
      });
    } else if (section.key == "VarFileInfo") {
      ForEachChild(block, section, [&](const Node& var) {
        if (var.key != "Translation") return;
        for (std::size_t pos = var.valueStart; pos + 3 < var.valueStart + var.valueBytes; pos += 4)
          out.translations.push_back({Word(block, pos), Word(block, pos + 2)});
      });
    }
  });
  return true;
}

std::string TranslationKey(const VersionTranslation& t) {
  char key[16];
  std::snprintf(key, sizeof key, "%04X%04X", t.language, t.codePage);
  return key;
}

std::string ReadFileVersionInfo(Host& host, const std::string& path, int fieldMask, bool labels) {
  const std::optional<std::uint64_t> size = host.p.fs.FileSize(path);
  if (!size || *size == 0) return "";
  VersionResourceData data;
  if (!ParseVersionResource(host.p.fs.VersionResource(path), data) || data.translations.empty()) return "";
  const VersionTranslation first = data.translations.front();
  const auto table = data.tables.find(TranslationKey(first));

  std::string result;
  auto append = [&](const std::string& name, const std::string& value) {
    if (!result.empty()) result += "\n";
    if (labels) result += name + ":\t";
    result += value;
  };
  for (int bit = 0; bit < 12; ++bit) {
    if (!(fieldMask & (1 << bit)) || table == data.tables.end()) continue;
    for (const auto& [name, value] : table->second)
      if (EqualsNoCase(name, kFieldNames[bit])) {
        append(kFieldNames[bit], value);
        break;
      }
  }
  if (fieldMask & kLanguage) append("Language", host.p.sys.LanguageName(first.language));
  std::size_t b = 0, e = result.size();
  while (b < e && (result[b] == ' ' || result[b] == '\t')) ++b;
  while (e > b && (result[e - 1] == ' ' || result[e - 1] == '\t')) --e;
  return result.substr(b, e - b);
}

}  // namespace ferrule

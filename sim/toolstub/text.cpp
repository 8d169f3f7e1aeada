#include "text.h"

#include <windows.h>

namespace sim {

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Utf8(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

namespace {

std::wstring FromCodePage(UINT codePage, std::string_view bytes) {
  if (bytes.empty()) return {};
  int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

std::wstring CaseMapped(std::string_view text, DWORD flags) {
  std::wstring w = Wide(text);
  if (!w.empty()) {
    int n = LCMapStringEx(LOCALE_NAME_INVARIANT, flags, w.data(), static_cast<int>(w.size()), nullptr, 0,
                          nullptr, nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
      LCMapStringEx(LOCALE_NAME_INVARIANT, flags, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                    nullptr, 0);
    return out;
  }
  return w;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::string DecodeFileText(const std::string& bytes, unsigned codePage) {
  std::string_view b(bytes);
  if (b.substr(0, 3) == "\xEF\xBB\xBF") return std::string(b.substr(3));
  const bool little = b.substr(0, 2) == "\xFF\xFE", big = b.substr(0, 2) == "\xFE\xFF";
  if (little || big) {
    std::wstring w((b.size() - 2) / 2, L'\0');
    for (size_t i = 0; i < w.size(); ++i) {
      const unsigned first = static_cast<unsigned char>(b[2 + 2 * i]), second = static_cast<unsigned char>(b[3 + 2 * i]);
      w[i] = static_cast<wchar_t>(little ? first | (second << 8) : (first << 8) | second);
    }
    return Utf8(w);
  }
  if (codePage == 0) {
    // A file of the machine's own, or XML without another declaration: UTF-8,
    // unless its bytes are none (a file saved by hand in the ANSI code page).
    const bool utf8 = b.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, b.data(),
                                                       static_cast<int>(b.size()), nullptr, 0) > 0;
    return utf8 ? std::string(b) : Utf8(FromCodePage(CP_ACP, b));
  }
  return Utf8(FromCodePage(codePage, b));
}

std::string InCodePage(const std::string& utf8, unsigned codePage) {
  const std::wstring wide = Wide(utf8);
  if (wide.empty()) return utf8;
  const int n = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                    nullptr);
  if (n <= 0) return utf8;
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), n, nullptr, nullptr);
  return Utf8(FromCodePage(codePage, bytes));
}

bool SameText(std::string_view a, std::string_view b) {
  std::wstring wa = Wide(a), wb = Wide(b);
  return CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(), static_cast<int>(wb.size()),
                              TRUE) == CSTR_EQUAL;
}

bool LessText(std::string_view a, std::string_view b) {
  std::wstring wa = Wide(a), wb = Wide(b);
  return CompareStringEx(LOCALE_NAME_INVARIANT, NORM_IGNORECASE, wa.data(), static_cast<int>(wa.size()), wb.data(),
                         static_cast<int>(wb.size()), nullptr, nullptr, 0) == CSTR_LESS_THAN;
}

std::string Upper(std::string_view text) { return Utf8(CaseMapped(text, LCMAP_UPPERCASE)); }
std::string Lower(std::string_view text) { return Utf8(CaseMapped(text, LCMAP_LOWERCASE)); }

std::string Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

std::string Collapse(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (IsBlank(c)) {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

std::vector<std::string> Split(std::string_view text, std::string_view sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t hit; (hit = text.find(sep, start)) != std::string_view::npos; start = hit + sep.size())
    parts.emplace_back(text.substr(start, hit - start));
  parts.emplace_back(text.substr(start));
  return parts;
}

size_t CharCount(std::string_view utf8) {
  size_t n = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace sim

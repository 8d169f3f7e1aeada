// What every fuzz target shares: cutting the input into fields, and a check
// that stops the run (a crash for libFuzzer) with the failed property.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace ferrule::fuzz {

// The input cut at NUL bytes into at most `count` fields; the last field
// takes the rest (NUL bytes included), missing fields are empty.
inline std::vector<std::string> Fields(const std::uint8_t* data, std::size_t size, std::size_t count) {
  std::vector<std::string> fields;
  const char* text = reinterpret_cast<const char*>(data);
  std::size_t start = 0;
  for (std::size_t i = 0; i < size && fields.size() + 1 < count; ++i) {
    if (text[i] == '\0') {
      fields.emplace_back(text + start, i - start);
      start = i + 1;
    }
  }
  fields.emplace_back(text + start, size - start);
  fields.resize(count);
  return fields;
}

// The input read as a row of small choices, for targets that compose their
// input in the form the real tool writes it; past the input's end every
// choice is the first one.
class Choices {
 public:
  Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // A number from 0 to n - 1.
  std::size_t Below(std::size_t n) { return n ? Byte() % n : 0; }
  // A text of up to maxLength characters, each one of alphabet.
  std::string Text(std::size_t maxLength, std::string_view alphabet) {
    std::string text(Below(maxLength + 1), ' ');
    for (char& c : text) c = alphabet[Below(alphabet.size())];
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// ASCII case folding, as the program compares names and keys.
inline std::string Folded(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

[[noreturn]] inline void Fail(const char* property, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property violated: %s\n", file, line, property);
  std::abort();
}

}  // namespace ferrule::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::ferrule::fuzz::Fail(#condition, __FILE__, __LINE__))

// What every fuzz target shares: cutting the input into fields, and a check
// that stops the run (a crash for libFuzzer) with the failed property.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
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

[[noreturn]] inline void Fail(const char* property, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property violated: %s\n", file, line, property);
  std::abort();
}

}  // namespace ferrule::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::ferrule::fuzz::Fail(#condition, __FILE__, __LINE__))

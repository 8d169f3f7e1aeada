// Just enough of a test harness for a Windows console program: checks that
// report where they failed and carry on, and an exit code that says whether
// any did.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>

namespace check {

inline int failures = 0;

template <typename T>
std::string Show(const T& value) {
  std::ostringstream out;
  if constexpr (std::is_convertible_v<T, std::string>) {
    out << '"' << std::string(value) << '"';
  } else {
    out << value;
  }
  return out.str();
}

inline void Fail(const char* file, int line, const std::string& what) {
  ++failures;
  std::fprintf(stderr, "%s:%d: FAILED %s\n", file, line, what.c_str());
  std::fflush(stderr);
}

template <typename A, typename B>
void Equal(const A& actual, const B& expected, const char* text, const char* file, int line) {
  if (!(actual == expected)) Fail(file, line, std::string(text) + "\n    got      " + Show(actual) + "\n    expected " + Show(expected));
}

// Runs one group of checks and says how it went.
template <typename Fn>
void Run(const char* name, Fn fn) {
  int before = failures;
  std::printf("[ RUN  ] %s\n", name);
  std::fflush(stdout);
  fn();
  std::printf("[ %s ] %s\n", failures == before ? " OK " : "FAIL", name);
  std::fflush(stdout);
}

}  // namespace check

#define CHECK(cond) \
  do { \
    if (!(cond)) ::check::Fail(__FILE__, __LINE__, #cond); \
  } while (0)
#define CHECK_EQ(actual, expected) ::check::Equal((actual), (expected), #actual " == " #expected, __FILE__, __LINE__)

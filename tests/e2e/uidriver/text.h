// Text conversions and the driver's output channel.
#pragma once

#include <stdexcept>
#include <string>

namespace uidriver {

std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& text);

// Windows line ends (and the lone CR a rich edit keeps) become LF.
std::wstring UnixLines(const std::wstring& text);

// Writes UTF-8 bytes to standard output, a line end appended.
void Print(const std::wstring& line);
void PrintError(const std::string& message);

// A command that could not do what it was asked to.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A bounded wait that ran out.
struct Timeout : Failure {
  using Failure::Failure;
};

}  // namespace uidriver

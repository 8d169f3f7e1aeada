#include "common/version.h"

namespace ferrule {

int VersionNumber(std::string_view version, int n) {
  for (; n > 0; --n) {
    const std::size_t dot = version.find('.');
    if (dot == std::string_view::npos) return 0;
    version.remove_prefix(dot + 1);
  }
  long value = 0;
  for (std::size_t i = 0; i < version.size() && version[i] >= '0' && version[i] <= '9' && value < 100000000; ++i)
    value = value * 10 + (version[i] - '0');
  return static_cast<int>(value);
}

long long LeadingNumber(std::string_view text) {
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || value > 1000000000000LL) break;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace ferrule

// Version texts read as numbers: "14.0.29530.0", a database's "140200".
#pragma once

#include <string_view>

namespace ferrule {

// The n-th number of a version: the whole number at the start of its n-th
// "."-separated field (0 when none).
int VersionNumber(std::string_view version, int n);

// The number a text starts with; 0 when it starts with none. Stops before
// the value could overflow, which is big enough for every comparison here.
long long LeadingNumber(std::string_view text);

}  // namespace ferrule

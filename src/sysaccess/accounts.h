// Windows accounts: the current one, names and SIDs looked up through our
// account tool, and the random identifiers the product's rows take.
#pragma once

#include <string>

#include "sysaccess/host.h"

namespace ferrule {

// The Network Service account's well-known SID, as the account tool takes it.
inline constexpr char kNetworkServiceSid[] = "s-1-5-20";
// The GUID that names no object, as the product writes it.
inline constexpr char kNullGuid[] = "00000000-0000-0000-0000-000000000000";

// The current Windows account: userdomain\username in upper case.
std::string CurrentAccount(Host& host);

// The SID of an account name, or the account name of a SID; "" when unknown.
std::string LookupAccount(Host& host, const std::string& accountOrSid);
// What LookupAccount takes from the tool's output file (already decoded):
// lines that hold the argument (case-blind) or nothing are skipped; of the
// others the last one counts, with the text after its first ":", trimmed.
std::string ReadLookupAccountOutput(const std::string& fileText, const std::string& argument);

// A random version 4 GUID: upper-case hexadecimal in groups 8-4-4-4-12, no braces.
std::string NewGuidText(Host& host);

}  // namespace ferrule

// Windows accounts: the current one, names and SIDs looked up through our
// account tool, and the random identifiers the product's rows take.
#pragma once

#include <string>

#include "sysaccess/host.h"

namespace ferrule {

// Windows names its built-in accounts in its own language (NT AUTHORITY\SYSTEM,
// NT-AUTORITÄT\SYSTEM, AUTORITE NT\Système): the program names them by their
// well-known security identifiers and lets the machine say the name where a
// name is needed.
inline constexpr char kSystemSid[] = "S-1-5-18";
inline constexpr char kLocalServiceSid[] = "S-1-5-19";
inline constexpr char kNetworkServiceSid[] = "S-1-5-20";
inline constexpr char kAdministratorsSid[] = "S-1-5-32-544";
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

// The product's server instances by name: the names of new instances, their
// Windows services, and which service belongs to which instance.
#pragma once

#include <string>
#include <vector>

#include "sysaccess/host.h"
#include "sysaccess/questions.h"

namespace ferrule {

// A server instance's Windows service is this prefix and the instance's name;
// a NAV 2009 instance has a web services twin.
inline constexpr char kServerServicePrefix[] = "MicrosoftDynamicsNAVServer$";
inline constexpr char kWebServicesPrefix[] = "MicrosoftDynamicsNAVWS$";

inline std::string ServerServiceName(const std::string& instance) { return kServerServicePrefix + instance; }

// "_UN", "_UP", "_AAD" or "" for a credential type.
std::string CredentialSuffix(const std::string& credentialType);

// The installation ID with every character outside a-z, 0-9, "_" and "-" made "_".
std::string SanitizeInstanceName(const std::string& installationId);

// The server instance name for the installation ID and credential type;
// offers a shortened form past 30 characters (answered in advance, or the
// user is asked); "" when that question is cancelled.
std::string MakeInstanceName(Host& host, const std::string& installationId, const std::string& credentialType,
                             Answer shorten);
// The result of a command whose instance name question was cancelled.
inline constexpr char kNoInstanceName[] =
    "no instance name: the name is longer than 30 characters and the question to shorten it was cancelled, nothing "
    "was made";

// Every name an instance made for the installation ID may have: each
// credential type's, and its shortened form where it is longer than 30.
std::vector<std::string> InstanceNamesOfId(const std::string& installationId);

// The service names of an instance: the server, and for 6 its web services twin.
std::vector<std::string> InstanceServiceNames(int majorVersion, const std::string& name);

// The service is the one of exactly that name, or the server service of
// that instance.
bool IsServiceOfInstance(const std::string& serviceName, const std::string& name);

// The instance a name stands for: a full product service name gives the
// part after its "$", any other name itself.
std::string InstanceNameOf(const std::string& name);

// The desktop folder an instance's shortcuts go in: the user's or all
// users' desktop, the installation ID with the credential type's suffix.
std::string InstanceShortcutFolder(Host& host, bool allUsers, const std::string& installationId,
                                   const std::string& credentialType);

}  // namespace ferrule

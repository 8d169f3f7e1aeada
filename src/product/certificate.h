// The machine's self-signed certificate for server instances and the web client.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "sysaccess/host.h"

namespace ferrule {

// How the certificate script makes a new certificate on a Windows release:
// with what that release's New-SelfSignedCertificate takes.
enum class CertificateForm {
  kFull,      // Windows 10 / Server 2016 on: valid for 1000 years, its own subject, an exportable key
  kDnsNames,  // Windows 8 / 8.1 (Server 2012 / 2012 R2): -DnsName and -CertStoreLocation, the cmdlet's one year
  kNone,      // before: no PKI cmdlets, no certificate
};
CertificateForm CertificateFormFor(const OsVersion& windows);

// The script that finds or creates the certificate on that release; "" for
// a release without the PKI cmdlets.
std::string CertificateScript(const OsVersion& windows);
// The log line that says which form that release gets, and what follows from it.
std::string CertificateFormLine(const OsVersion& windows);
// The thumbprint from the script's output: the first marker line decides.
std::string ThumbprintFromOutput(const std::vector<std::string>& lines);
// Finds or creates the certificate for the Windows release the machine runs
// (its PFX file protected by the password while it is exported and
// imported); returns its thumbprint or "".
std::string EnsureCertificate(Host& host, const std::string& pfxExportPassword);

}  // namespace ferrule

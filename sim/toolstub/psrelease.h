// What the Windows PowerShell of the machine's Windows release has. Windows
// PowerShell comes with Windows, and so do the PKI cmdlets and the .NET
// Framework defaults its web cmdlets connect with; a test chooses the release
// with Wine's own version setting (machine_windows in machine-lib.sh), which
// is what RtlGetVersion reports to every program of the prefix.
#pragma once

#include <string>
#include <vector>

#include "psstatements.h"

namespace sim {

struct WindowsRelease {
  int major = 0, minor = 0, build = 0;
  bool AtLeast(int wantMajor, int wantMinor) const {
    return major != wantMajor ? major > wantMajor : minor >= wantMinor;
  }
};

// The version the running Windows reports of itself (RtlGetVersion, which no
// manifest or compatibility shim changes).
WindowsRelease MachineRelease();
std::string ReleaseText(const WindowsRelease& release);  // "6.3"

// The PKI module (New-SelfSignedCertificate, Test-Certificate,
// Export-PfxCertificate, Import-PfxCertificate) comes with Windows 8 / Server
// 2012, 6.2.
bool HasPkiModule(const WindowsRelease& release);

// The parameters of that release's New-SelfSignedCertificate, the common
// ones aside: Windows 8 and 8.1 have -CertStoreLocation, -CloneCert and
// -DnsName (and -WhatIf, -Confirm); Windows 10 / Server 2016 add -NotAfter,
// -Subject, -KeyExportPolicy and the others of the newer cmdlet.
std::vector<PsParameter> SelfSignedCertificateParameters(const WindowsRelease& release);

// [Net.ServicePointManager]::SecurityProtocol, the flags of
// [Net.SecurityProtocolType].
enum SecurityProtocol : unsigned {
  kSystemDefault = 0,
  kSsl3 = 48,
  kTls = 192,
  kTls11 = 768,
  kTls12 = 3072,
  kTls13 = 12288,
};

// The protocols a Windows PowerShell session starts with, before a script
// sets others.
unsigned DefaultSecurityProtocol();

// Whether a connection with those protocols can speak TLS 1.2 on the release
// (SystemDefault leaves the choice to Windows).
bool OffersTls12(unsigned protocols, const WindowsRelease& release);

}  // namespace sim

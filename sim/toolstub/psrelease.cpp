// The facts of each release, as Microsoft's documentation gives them:
//
// - New-SelfSignedCertificate of Windows 8 / Server 2012 (the PKI module's
//   first release, help version wps.620; Windows 8.1 / Server 2012 R2 has the
//   same cmdlet): "New-SelfSignedCertificate [-CertStoreLocation <String>]
//   [-CloneCert <Certificate>] [-DnsName <String>] [-Confirm] [-WhatIf]";
//   without -CloneCert it makes an SSL server certificate with an empty
//   subject, an RSA 2048 key, the client and server authentication EKUs, key
//   usage a0 and a validity of one year. Scripts written for Windows 10 meet
//   "A parameter cannot be found that matches parameter name 'NotBefore'."
//   (NamedParameterNotFound) there, as reported against Server 2012 R2.
// - From Windows 10 / Server 2016 on (wps.640 and the pki module of Server
//   2016/2019/2022) the cmdlet has -NotAfter, -NotBefore, -Subject,
//   -KeyExportPolicy (default ExportableEncrypted: a password-protected PFX
//   export works) and the rest listed below; -DnsName's first name is the
//   subject when -Subject is not given; without -NotAfter the certificate
//   expires in one year.
// - Test-Certificate, Export-PfxCertificate and Import-PfxCertificate belong
//   to the same module, from 6.2 on.
// - Windows PowerShell 5.1 and older offer SSL 3.0 and TLS 1.0 only
//   ([Net.ServicePointManager]::SecurityProtocol is "Ssl3, Tls"): powershell.exe
//   does not target .NET Framework 4.7, whose default is SystemDefault. The
//   .NET Framework's registry values change that for every .NET 4 program:
//   SystemDefaultTlsVersions = 1 leaves the protocols to Windows (SChannel
//   offers TLS 1.2 to clients from Windows 8 / Server 2012 on),
//   SchUseStrongCrypto = 1 makes the default Tls, Tls11, Tls12.

#include "psrelease.h"

#include <windows.h>

namespace sim {

namespace {

// Whether the 64-bit .NET Framework 4's registry value is 1.
bool NetFrameworkSetting(const wchar_t* name) {
  DWORD value = 0, size = sizeof value;
  return RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\.NETFramework\\v4.0.30319", name, RRF_RT_REG_DWORD,
                      nullptr, &value, &size) == ERROR_SUCCESS &&
         value == 1;
}

}  // namespace

WindowsRelease MachineRelease() {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
    auto rtlGetVersion =
        reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (rtlGetVersion && rtlGetVersion(&info) == 0)
      return {static_cast<int>(info.dwMajorVersion), static_cast<int>(info.dwMinorVersion),
              static_cast<int>(info.dwBuildNumber)};
  }
  return {};
}

std::string ReleaseText(const WindowsRelease& release) {
  return std::to_string(release.major) + "." + std::to_string(release.minor);
}

bool HasPkiModule(const WindowsRelease& release) { return release.AtLeast(6, 2); }

std::vector<PsParameter> SelfSignedCertificateParameters(const WindowsRelease& release) {
  std::vector<PsParameter> parameters = {
      {"CertStoreLocation", false, -1}, {"CloneCert", false, -1}, {"DnsName", false, -1},
      {"Confirm", true, -1},            {"WhatIf", true, -1},
  };
  if (!release.AtLeast(10, 0)) return parameters;
  const PsParameter newer[] = {
      {"SecurityDescriptor", false, -1}, {"TextExtension", false, -1},  {"Extension", false, -1},
      {"HardwareKeyUsage", false, -1},   {"KeyUsageProperty", false, -1}, {"KeyUsage", false, -1},
      {"KeyProtection", false, -1},      {"KeyExportPolicy", false, -1}, {"KeyLength", false, -1},
      {"KeyAlgorithm", false, -1},       {"SmimeCapabilities", true, -1}, {"ExistingKey", true, -1},
      {"KeyLocation", false, -1},        {"SignerReader", false, -1},   {"Reader", false, -1},
      {"SignerPin", false, -1},          {"Pin", false, -1},            {"KeyDescription", false, -1},
      {"KeyFriendlyName", false, -1},    {"Container", false, -1},      {"Provider", false, -1},
      {"CurveExport", false, -1},        {"KeySpec", false, -1},        {"Type", false, -1},
      {"FriendlyName", false, -1},       {"NotAfter", false, -1},       {"NotBefore", false, -1},
      {"SerialNumber", false, -1},       {"Subject", false, -1},        {"SuppressOid", false, -1},
      {"HashAlgorithm", false, -1},      {"AlternateSignatureAlgorithm", true, -1},
      {"TestRoot", true, -1},            {"Signer", false, -1},
  };
  parameters.insert(parameters.end(), std::begin(newer), std::end(newer));
  return parameters;
}

unsigned DefaultSecurityProtocol() {
  if (NetFrameworkSetting(L"SystemDefaultTlsVersions")) return kSystemDefault;
  if (NetFrameworkSetting(L"SchUseStrongCrypto")) return kTls | kTls11 | kTls12;
  return kSsl3 | kTls;
}

bool OffersTls12(unsigned protocols, const WindowsRelease& release) {
  if (protocols == kSystemDefault) return release.AtLeast(6, 2);
  return (protocols & kTls12) != 0;
}

}  // namespace sim

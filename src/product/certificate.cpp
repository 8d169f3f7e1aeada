#include "product/certificate.h"

#include <vector>

#include "common/quote.h"
#include "common/text.h"
#include "sysaccess/accounts.h"
#include "sysaccess/powershell.h"
#include "sysaccess/psrelease.h"

namespace ferrule {

namespace {

std::string VersionText(const OsVersion& w) { return std::to_string(w.major) + "." + std::to_string(w.minor); }

// The certificate names the machine, localhost, the machine in the user's
// DNS domain and our own name, which the search for an existing one tests.
const char kDnsNames[] =
    "$env:computername,\"localhost\",\"$env:computername.$env:userdnsdomain\",\"QuillmarkFerrule\"";

// The statement that creates the certificate and keeps its thumbprint.
std::string NewCertificateStatement(CertificateForm form) {
  if (form == CertificateForm::kDnsNames) {
    // Windows 8 / 8.1 take no more: the certificate is valid for one year,
    // its subject is the first DNS name, and its key is the one the cmdlet
    // makes, which the export below needs to be exportable.
    return std::string("$thumbprint = (New-SelfSignedCertificate -DnsName ") + kDnsNames +
           " -certstorelocation \"cert:\\localMachine\\my\").thumbprint;";
  }
  return std::string("$thumbprint = (New-SelfSignedCertificate -DnsName ") + kDnsNames +
         " -NotAfter $([datetime]::now.AddYears(1000)) -certstorelocation \"cert:\\localMachine\\my\" -subject "
         "\"Quillmark Ferrule\" -KeyExportPolicy Exportable).thumbprint;";
}

}  // namespace

CertificateForm CertificateFormFor(const OsVersion& windows) {
  if (!HasPkiCmdlets(windows)) return CertificateForm::kNone;
  return HasFullSelfSignedCertificate(windows) ? CertificateForm::kFull : CertificateForm::kDnsNames;
}

std::string CertificateScript(const OsVersion& windows) {
  const CertificateForm form = CertificateFormFor(windows);
  if (form == CertificateForm::kNone) return "";
  return "$Thumbprint=\"\";$Certificates=Get-ChildItem -Path Cert:\\localMachine\\My;ForEach ($Certificate in "
         "$Certificates) {;If (Test-Certificate -cert $Certificate -Policy SSL -DNSName \"QuillmarkFerrule\" "
         "-ErrorAction SilentlyContinue) {;  write-host \"Certificate already exists\";  "
         "$thumbprint=$certificate.Thumbprint;  $cert=$Certificate;  };};"
         "If ($thumbprint -EQ \"\") {;write-host 'No certificate found. Will create a new one.';" +
         NewCertificateStatement(form) +
         "$cert = (Get-ChildItem -Path cert:\\localmachine\\My\\$thumbprint);"
         "$pwd = ConvertTo-SecureString -String \"$env:CERT_PFX_PASSWORD\" -Force -AsPlainText;"
         "Export-PFXCertificate -Cert $Cert -filepath $env:temp\\$thumbprint.pfx -Password $pwd;"
         "Import-PfxCertificate -filepath $env:temp\\$thumbprint.pfx -Password $pwd -CertStoreLocation "
         "\"cert:\\LocalMachine\\Root\";"
         "remove-item -path $env:temp\\$thumbprint.pfx;};"
         "$rsaCert = [System.Security.Cryptography.X509Certificates.RSACertificateExtensions]::GetRSAPrivateKey($cert);"
         "$fileName = $rsaCert.key.UniqueName;"
         "$path = \"$env:ALLUSERSPROFILE\\Microsoft\\Crypto\\Keys\\$fileName\";"
         "$permissions = Get-Acl -Path $path;"
         "$access_rule = New-Object System.Security.AccessControl.FileSystemAccessRule(" +
         PsAccountOfSid(kNetworkServiceSid) + ", 'Read', 'None', 'None', 'Allow');"
         "$permissions.AddAccessRule($access_rule);"
         "Set-Acl -Path $path -AclObject $permissions;write-host \"<<Thumbprint>>:$Thumbprint\";";
}

std::string CertificateFormLine(const OsVersion& windows) {
  const std::string version = VersionText(windows);
  switch (CertificateFormFor(windows)) {
    case CertificateForm::kNone:
      return "No certificate on Windows " + version +
             ": New-SelfSignedCertificate and Test-Certificate come with Windows 8 / Server 2012";
    case CertificateForm::kDnsNames:
      return "Certificate for Windows " + version +
             ": New-SelfSignedCertificate takes only -DnsName and -CertStoreLocation before Windows 10 / Server "
             "2016: a new certificate is valid for one year and named after the computer, and its key is exported "
             "as the cmdlet makes it (no -KeyExportPolicy)";
    case CertificateForm::kFull:
      break;
  }
  return "Certificate for Windows " + version +
         ": New-SelfSignedCertificate with -NotAfter (1000 years), -Subject and -KeyExportPolicy Exportable";
}

std::string ThumbprintFromOutput(const std::vector<std::string>& lines) {
  std::string thumbprint;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (!ContainsNoCase(*it, "<<thumbprint>>:")) continue;
    const std::size_t first = it->find(':');
    const std::size_t second = it->find(':', first + 1);
    thumbprint = it->substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  }
  return thumbprint;
}

std::string EnsureCertificate(Host& host, const std::string& pfxExportPassword) {
  const OsVersion windows = host.p.sys.WindowsVersion();
  LogLine(host, "Create certificate");
  LogLine(host, CertificateFormLine(windows));
  const std::string script = CertificateScript(windows);
  if (script.empty()) return "";
  return ThumbprintFromOutput(RunPowerShell(host, script, {{"CERT_PFX_PASSWORD", pfxExportPassword}}));
}

}  // namespace ferrule

#include "product/certificate.h"

#include <vector>

#include "common/quote.h"
#include "common/text.h"
#include "sysaccess/accounts.h"
#include "sysaccess/powershell.h"

namespace ferrule {

std::string CertificateScript() {
  return "$Thumbprint=\"\";$Certificates=Get-ChildItem -Path Cert:\\localMachine\\My;ForEach ($Certificate in "
         "$Certificates) {;If (Test-Certificate -cert $Certificate -Policy SSL -DNSName \"QuillmarkFerrule\" "
         "-ErrorAction SilentlyContinue) {;  write-host \"Certificate already exists\";  "
         "$thumbprint=$certificate.Thumbprint;  $cert=$Certificate;  };};"
         "If ($thumbprint -EQ \"\") {;write-host 'No certificate found. Will create a new one.';"
         "$thumbprint = (New-SelfSignedCertificate -DnsName "
         "$env:computername,\"localhost\",\"$env:computername.$env:userdnsdomain\",\"QuillmarkFerrule\""
         " -NotAfter $([datetime]::now.AddYears(1000)) -certstorelocation \"cert:\\localMachine\\my\" -subject "
         "\"Quillmark Ferrule\" -KeyExportPolicy Exportable).thumbprint;"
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
  LogLine(host, "Create certificate");
  return ThumbprintFromOutput(RunPowerShell(host, CertificateScript(), {{"CERT_PFX_PASSWORD", pfxExportPassword}}));
}

}  // namespace ferrule

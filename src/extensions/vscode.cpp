#include "extensions/vscode.h"

#include <utility>

#include "common/quote.h"
#include "common/text.h"
#include "extensions/checks.h"
#include "sysaccess/powershell.h"
#include "sysaccess/process.h"

namespace ferrule {

std::string VsCodeInstallScript(const std::string& downloadUrl) {
  return "$downloadUrl = \"" + PsDoubleQuoted(downloadUrl) + "\"" +
         ";$installerFile = \"vscode-install.exe\""
         ";$installerPath = (Join-Path $env:TEMP $installerFile)"
         ";$installerArguments = \"/verysilent "
         "/mergetasks=!runcode,addcontextmenufiles,addcontextmenufolders,associatewithfiles,addtopath\""
         // Windows PowerShell 5.1 and older offer SSL 3.0 and TLS 1.0 only unless told otherwise, and the
         // download site wants TLS 1.2; the progress display slows a large download many times over.
         ";[Net.ServicePointManager]::SecurityProtocol = [Net.ServicePointManager]::SecurityProtocol -bor "
         "[Net.SecurityProtocolType]::Tls12"
         ";$ProgressPreference = 'SilentlyContinue'"
         ";Write-Verbose \"Downloading $installerFile...\""
         ";Invoke-Webrequest $downloadUrl -UseBasicParsing -OutFile $installerPath"
         ";$signature = Get-AuthenticodeSignature $installerPath"
         ";if ($signature.Status -ne 'Valid' -or $signature.SignerCertificate.Subject -notlike "
         "'CN=Microsoft Corporation, O=Microsoft Corporation,*') "
         "{Write-Output \"The signature of $installerPath is not valid. The installer is removed and not started.\""
         "; Remove-Item $installerPath -Force; return}"
         ";Write-Verbose \"Installing $installerPath...\""
         ";Start-Process $installerPath -ArgumentList $installerArguments -Wait"
         ";Write-Verbose \"Cleanup the downloaded file.\""
         ";Remove-Item $installerPath -Force";
}

bool IsMarketplaceIdentifier(const std::string& identifier) {
  const std::vector<std::string> parts = Split(identifier, ".");
  if (parts.size() != 2) return false;
  for (const std::string& part : parts) {
    if (part.empty() || part.front() == '-') return false;
    for (char c : part) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
      if (!ok) return false;
    }
  }
  return true;
}

std::string CodeCommand(Host& host, const std::string& nativeProgramFiles) {
  // The system-wide installation, then the per-user one.
  const std::pair<std::string, const char*> candidates[] = {
      {nativeProgramFiles, "\\Microsoft VS Code\\bin\\code.cmd"},
      {host.p.sys.GetEnv("localappdata"), "\\Programs\\Microsoft VS Code\\bin\\code.cmd"},
  };
  for (const auto& [base, rest] : candidates) {
    if (!base.empty() && IsFileReadable(host, base + rest)) return CmdArgument(base + rest);
  }
  return "code";
}

CheckResult InstallVsCode(Host& host, const Request& request) {
  SetStatus(host, kStatusActivity, "Download and install Visual Studio Code");
  std::string output;
  for (const std::string& line : RunPowerShell(host, VsCodeInstallScript(request.settings.vsCodeDownloadUrl), {},
                                               Lifetime::MayOutliveUs))
    output += line + "\r\n";
  LogLine(host, output);

  const std::string& extension = request.settings.alExtensionId;
  SetStatus(host, kStatusActivity, "Download and install " + extension);
  const std::string code = CodeCommand(host, request.nativeProgramFiles);
  if (IsMarketplaceIdentifier(extension) && code == "code") {
    // Not looked for along the PATH, where any program of the user could be
    // the "code" that runs with our rights.
    LogLine(host, "Visual Studio Code (bin\\code.cmd) is not found in its installation folders; the extension " +
                      extension + " is not installed");
  } else if (IsMarketplaceIdentifier(extension)) {
    const std::string command = code + " --install-extension " + extension;
    LogLine(host, "running " + CommandInterpreter(host) + " /c \"" + command + "\"");
    RunCommand(host, command);
  } else {
    LogLine(host, "The extension identifier " + extension +
                      " is no marketplace identifier (publisher.name); the extension is not installed");
  }
  SetStatus(host, kStatusActivity, "Ready...");
  return IsMarketplaceIdentifier(extension)
             ? CheckVsCodeExtension(host, request.nativeProgramFiles, extension)
             : Failed("the extension identifier " + extension + " is refused, no extension is installed");
}

}  // namespace ferrule

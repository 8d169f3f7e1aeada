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
  if (IsMarketplaceIdentifier(extension)) {
    // The outer quotes are the ones "cmd /c" strips, so a quoted program path keeps its own.
    const std::string code = CodeCommand(host, request.nativeProgramFiles);
    const std::string command = code + " --install-extension " + extension;
    const std::string line = code == "code" ? command : "\"" + command + "\"";
    LogLine(host, "running " + host.p.sys.GetEnv("comspec") + " /c " + line);
    RunCommand(host, line);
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

// The machine certificate script: the machine's certificates live in
// C:\ferrule-sim\certificates.txt, one a line:
//
//   certificate | THUMBPRINT | CN=Subject | dns1,dns2 | My Root | S-1-5-20 | 2026-05-31
//
// with the stores that hold it, the accounts (security identifiers) the
// script let read its private key ("-" for none; a line without the field
// has none) and the last day it is valid ("-", or a line without the field:
// it does not expire). The script's access rule names the account by its
// security identifier, which every Windows knows, or by a name, which Windows
// translates in its own language only: on a German machine "Network
// Service" is not translated, AddAccessRule throws, and the key stays
// without that access. Test-Certificate -Policy SSL passes for a
// certificate of the personal store that the root store trusts, that has not
// expired and that names the DNS name; the last one that passes wins, as the
// script's loop has it. A new certificate reaches the root store only
// through its PFX export, which needs the password from the environment.
//
// The cmdlets are those of the machine's Windows release (psrelease.h): on
// Windows 8 / 8.1 New-SelfSignedCertificate takes -DnsName, -CertStoreLocation
// and -CloneCert only, and a script that gives it -NotAfter, -Subject or
// -KeyExportPolicy fails there with PowerShell's binding error; the
// certificate it makes is valid for one year and named after its first DNS
// name. Its key is taken to be exportable: the documentation of those
// releases names no export policy, and the PFX export right after
// New-SelfSignedCertificate is how that cmdlet's certificates are commonly
// moved. Before Windows 8 there are no PKI cmdlets at all. A statement that
// cannot work on the release is noted as one the played PowerShell has no
// rule for, whether or not its branch runs.
//
// When no certificate is made, $thumbprint stays empty and the rest of the
// script works on nothing: $cert is what Get-ChildItem lists of
// cert:\localmachine\My\, taken here to be nothing (the store of a machine
// that never got a certificate), so the export has no certificate, the import
// and removal no file, GetRSAPrivateKey no certificate, and the marker line
// no thumbprint.

#include <windows.h>

#include <cstdio>
#include <vector>

#include "journal.h"
#include "machine.h"
#include "powershell.h"
#include "profile.h"
#include "psrelease.h"
#include "psstatements.h"
#include "text.h"

namespace sim {

namespace {

struct Certificate {
  std::string thumbprint;
  std::string subject;
  std::vector<std::string> dnsNames;
  bool inMy = false;
  bool inRoot = false;
  std::vector<std::string> keyReaders;  // SIDs that may read the private key
  std::string notAfter;                 // YYYY-MM-DD, "" for none
};

std::string StatePath() { return SimFolder() + "\\certificates.txt"; }

std::vector<Certificate> LoadCertificates() {
  std::vector<Certificate> certificates;
  auto bytes = ReadBytes(StatePath());
  if (!bytes) return certificates;
  for (const std::string& raw : Split(DecodeFileText(*bytes), "\n")) {
    std::vector<std::string> fields = Split(Trim(raw), " | ");
    if (fields.size() < 5 || fields.size() > 7 || fields[0] != "certificate") continue;
    Certificate c;
    c.thumbprint = fields[1];
    c.subject = fields[2];
    for (const std::string& name : Split(fields[3], ","))
      if (!name.empty()) c.dnsNames.push_back(name);
    for (const std::string& store : Split(fields[4], " ")) {
      if (SameText(store, "My")) c.inMy = true;
      if (SameText(store, "Root")) c.inRoot = true;
    }
    if (fields.size() >= 6)
      for (const std::string& sid : Split(fields[5], ","))
        if (!sid.empty() && sid != "-") c.keyReaders.push_back(sid);
    if (fields.size() == 7 && fields[6] != "-") c.notAfter = fields[6];
    certificates.push_back(c);
  }
  return certificates;
}

void SaveCertificates(const std::vector<Certificate>& certificates) {
  std::string text =
      "# The simulated machine's certificates: thumbprint | subject | DNS names | stores | key readers | valid until\n";
  for (const Certificate& c : certificates) {
    std::string names;
    for (const std::string& name : c.dnsNames) names += (names.empty() ? "" : ",") + name;
    std::string stores = std::string(c.inMy ? "My" : "") + (c.inMy && c.inRoot ? " " : "") + (c.inRoot ? "Root" : "");
    std::string readers;
    for (const std::string& sid : c.keyReaders) readers += (readers.empty() ? "" : ",") + sid;
    text += "certificate | " + c.thumbprint + " | " + c.subject + " | " + names + " | " + stores + " | " +
            (readers.empty() ? "-" : readers) + " | " + (c.notAfter.empty() ? "-" : c.notAfter) + "\n";
  }
  CreateFolders(SimFolder());
  if (!WriteFileAtomically(StatePath(), text)) WriteStderr("toolstub: cannot write " + StatePath() + "\r\n");
}

// Today, and the day some years on (29 February becomes 28 February in a
// year without it, as DateTime.AddYears has it), as YYYY-MM-DD.
std::string Day(int yearsOn) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  const int year = now.wYear + yearsOn;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int day = now.wMonth == 2 && now.wDay == 29 && !leap ? 28 : now.wDay;
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02d", year, now.wMonth, day);
  return text;
}

bool PassesSslTest(const Certificate& c, const std::string& dnsName) {
  if (!c.inMy || !c.inRoot) return false;
  if (!c.notAfter.empty() && c.notAfter < Day(0)) return false;
  for (const std::string& name : c.dnsNames)
    if (SameText(name, dnsName)) return true;
  return false;
}

std::string NewThumbprint() {
  char hex[41];
  unsigned long long a = RandomBits(), b = RandomBits(), c = RandomBits();
  std::snprintf(hex, sizeof hex, "%016llX%016llX%08llX", a, b, c & 0xFFFFFFFFull);
  return hex;
}

// The arguments of -DnsName: a comma-separated list of strings and
// $env: variables.
std::vector<std::string> DnsNameList(const std::string& list) {
  std::vector<std::string> names;
  static const std::regex item(R"rx(\s*(?:"([^"]*)"|'([^']*)'|(\$env:[A-Za-z_]+))\s*(?:,|$))rx", std::regex::icase);
  for (std::sregex_iterator it(list.begin(), list.end(), item), end; it != end; ++it) {
    const std::smatch& m = *it;
    if (m[1].matched) names.push_back(ExpandEnv(m[1].str()));
    else if (m[2].matched) names.push_back(m[2].str());
    else names.push_back(ExpandEnv(m[3].str()));
  }
  return names;
}

std::string Find(const std::string& text, const char* pattern) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(pattern, std::regex::icase)) ? m[1].str() : "";
}

// The statement of the script that starts with the command, for error records.
std::string Statement(const std::string& text, const std::string& command) {
  std::smatch m;
  std::regex pattern(command + "[^;]*", std::regex::icase);
  return std::regex_search(text, m, pattern) ? m[0].str() : command;
}

std::string Timestamp() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char text[40];
  int hour = now.wHour % 12 == 0 ? 12 : now.wHour % 12;
  std::snprintf(text, sizeof text, "%2u/%02u/%04u %2d:%02u %s", now.wMonth, now.wDay, now.wYear, hour, now.wMinute,
                now.wHour < 12 ? "AM" : "PM");
  return text;
}

// The script's New-SelfSignedCertificate call, bound as the release's cmdlet
// binds it, and what of it the played cmdlet plays.
struct NewCertificateCall {
  std::string statement;  // "" when the script makes none
  std::string unknown;    // a parameter the release's cmdlet does not have, as written
  std::string unbound;    // a value no parameter takes
  bool played = true;     // every parameter and value is one played here
  std::vector<std::string> dnsNames;
  std::string subject;  // CN=...
  int years = 1;        // valid for
};

const char kNewCertificatePattern[] = R"(\$thumbprint\s*=\s*\(New-SelfSignedCertificate\s+(.*?)\)\.thumbprint)";

// The parameter a name given in the script stands for: the name in full, or
// the one parameter it begins.
const PsParameter* Resolve(const std::string& given, const std::vector<PsParameter>& parameters) {
  const PsParameter* found = nullptr;
  int matches = 0;
  for (const PsParameter& p : parameters) {
    if (SameText(p.name, given)) return &p;
    if (Lower(p.name).rfind(Lower(given), 0) == 0) found = &p, ++matches;
  }
  return matches == 1 ? found : nullptr;
}

NewCertificateCall ReadNewCertificate(const std::string& text, const WindowsRelease& release) {
  NewCertificateCall call;
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(kNewCertificatePattern, std::regex::icase))) return call;
  call.statement = m[0].str();
  const std::vector<PsWord> words = PsWords("New-SelfSignedCertificate " + m[1].str(), {});
  const std::vector<PsParameter> parameters = SelfSignedCertificateParameters(release);
  const PsCall bound = BindCall(words, parameters);
  call.unknown = bound.unknown;
  call.unbound = bound.unbound;
  if (!call.unknown.empty() || !call.unbound.empty()) return call;

  bool storeGiven = false;
  std::string subject;
  for (size_t i = 1; i < words.size(); ++i) {
    if (!words[i].parameter) continue;
    const PsParameter* p = Resolve(words[i].text, parameters);
    const bool hasValue = p && !p->isSwitch && i + 1 < words.size() && !words[i + 1].parameter;
    const PsWord* value = hasValue ? &words[++i] : nullptr;
    const std::string name = p ? Lower(p->name) : "";
    std::smatch v;
    if (name == "dnsname" && value) {
      call.dnsNames = DnsNameList(value->raw);
      call.played = call.played && !call.dnsNames.empty();
    } else if (name == "certstorelocation" && value) {
      storeGiven = SameText(value->text, "cert:\\localMachine\\my");
      call.played = call.played && storeGiven;
    } else if (name == "notafter" && value &&
               std::regex_match(value->raw, v, std::regex(R"(\$\(\[datetime\]::now\.AddYears\((\d{1,4})\)\))",
                                                          std::regex::icase))) {
      call.years = std::stoi(v[1].str());
    } else if (name == "subject" && value) {
      subject = value->text;
    } else if (name == "keyexportpolicy" && value &&
               (SameText(value->text, "Exportable") || SameText(value->text, "ExportableEncrypted"))) {
    } else if (!p) {
      // A common parameter: it binds, and changes nothing here.
      if (i + 1 < words.size() && !words[i + 1].parameter) ++i;
    } else {
      call.played = false;
    }
  }
  call.played = call.played && storeGiven && !call.dnsNames.empty();
  // The first DNS name is the subject unless -Subject names one.
  if (subject.empty() && !call.dnsNames.empty()) subject = call.dnsNames[0];
  call.subject = Lower(subject).rfind("cn=", 0) == 0 ? subject : "CN=" + subject;
  return call;
}

// The statements of the certificate script, each a pattern (a blank for any
// blanks, any case); a block's statements are read as well. A statement of another
// shape is noted as one the played PowerShell does not know, and so is one the
// machine's release cannot run: a New-SelfSignedCertificate call its cmdlet
// does not bind, or any PKI cmdlet before Windows 8.
void NoteUnknownStatements(const std::string& text, const WindowsRelease& release) {
  static const char* const kShapes[] = {
      R"(\$Thumbprint\s*=\s*"")",
      R"(\$Certificates\s*=\s*Get-ChildItem -Path Cert:\\localMachine\\My)",
      R"(write-host "Certificate already exists")",
      R"(\$thumbprint\s*=\s*\$certificate\.Thumbprint)",
      R"(\$cert\s*=\s*\$Certificate)",
      R"(write-host 'No certificate found\. Will create a new one\.')",
      R"(\$cert\s*=\s*\(Get-ChildItem -Path cert:\\localmachine\\My\\\$thumbprint\))",
      R"(\$pwd\s*=\s*ConvertTo-SecureString -String "[^"]*" -Force -AsPlainText)",
      R"(Export-PFXCertificate -Cert \$Cert -filepath \$env:temp\\\$thumbprint\.pfx -Password \$pwd)",
      R"(Import-PfxCertificate -filepath \$env:temp\\\$thumbprint\.pfx -Password \$pwd -CertStoreLocation )"
      R"("cert:\\LocalMachine\\Root")",
      R"(remove-item -path \$env:temp\\\$thumbprint\.pfx)",
      R"(\$rsaCert\s*=\s*\[System\.Security\.Cryptography\.X509Certificates\.RSACertificateExtensions\]::)"
      R"(GetRSAPrivateKey\(\$cert\))",
      R"(\$fileName\s*=\s*\$rsaCert\.key\.UniqueName)",
      R"(\$path\s*=\s*"\$env:ALLUSERSPROFILE\\Microsoft\\Crypto\\Keys\\\$fileName")",
      R"(\$permissions\s*=\s*Get-Acl -Path \$path)",
      R"(\$access_rule\s*=\s*New-Object System\.Security\.AccessControl\.FileSystemAccessRule\()"
      R"("[^"]*", 'Read', 'None', 'None', 'Allow'\))",
      R"(\$access_rule\s*=\s*New-Object System\.Security\.AccessControl\.FileSystemAccessRule\()"
      R"(\(New-Object System\.Security\.Principal\.SecurityIdentifier '(S-1(?:-\d+)+)'\), )"
      R"('Read', 'None', 'None', 'Allow'\))",
      R"(\$permissions\.AddAccessRule\(\$access_rule\))",
      R"(Set-Acl -Path \$path -AclObject \$permissions)",
      R"(write-host "<<Thumbprint>>:\$Thumbprint")",
  };
  static const char* const kBlocks[] = {
      R"(ForEach \(\$Certificate in \$Certificates\) \{(.*)\})",
      R"(If \(Test-Certificate -cert \$Certificate -Policy SSL -DNSName "[^"]*" -ErrorAction SilentlyContinue\) \{(.*)\})",
      R"(If \(\$thumbprint -EQ ""\) \{(.*)\})",
  };
  auto pattern = [](const char* shape) {
    return std::regex(std::regex_replace(std::string(shape), std::regex(" "), "\\s+"), std::regex::icase);
  };
  static const std::regex pkiCmdlet(R"((^|[^-\w])(Test-Certificate|New-SelfSignedCertificate|Export-PfxCertificate|)"
                                    R"(Import-PfxCertificate)\b)",
                                    std::regex::icase);
  for (const std::string& statement : PsStatements(text)) {
    bool known = false;
    for (const char* shape : kShapes) known = known || std::regex_match(statement, pattern(shape));
    if (!known && std::regex_match(statement, std::regex(kNewCertificatePattern, std::regex::icase))) {
      const NewCertificateCall call = ReadNewCertificate(statement, release);
      known = call.unknown.empty() && call.unbound.empty() && call.played;
    }
    std::smatch m;
    for (const char* block : kBlocks) {
      if (known || !std::regex_match(statement, m, pattern(block))) continue;
      known = true;
      // The block's own head names its cmdlet; its statements are read on their own.
      if (!HasPkiModule(release) && std::regex_search(statement.substr(0, statement.find('{')), pkiCmdlet))
        NoteNoRule(statement);
      NoteUnknownStatements(m[1].str(), release);
    }
    if (!known || (!HasPkiModule(release) && statement.find('{') == std::string::npos &&
                   std::regex_search(statement, pkiCmdlet)))
      NoteNoRule(statement);
  }
}

// A cmdlet the release does not have, as PowerShell reports it.
void NotRecognized(PsRun& run, const std::string& cmdlet, const std::string& statement) {
  run.Error(cmdlet,
            "The term '" + cmdlet + "' is not recognized as the name of a cmdlet, function, script file, or operable "
            "program. Check the spelling of the name, or if a path was included, verify that the path is correct and "
            "try again.",
            statement, "ObjectNotFound: (" + cmdlet + ":String) [], CommandNotFoundException",
            "CommandNotFoundException");
}

// What the script says when New-SelfSignedCertificate made nothing:
// $thumbprint stays empty and $cert holds no certificate.
void NothingMade(PsRun& run, bool pki, const std::string& password) {
  const std::string& text = run.Text();
  const std::string temp = Env("TEMP").value_or("C:\\windows\\Temp");
  const std::string pfx = temp + "\\.pfx";
  if (password.empty())
    run.Error("ConvertTo-SecureString", "Cannot bind argument to parameter 'String' because it is an empty string.",
              Statement(text, "ConvertTo-SecureString"),
              "InvalidData: (:) [ConvertTo-SecureString], ParameterBindingValidationException",
              "ParameterArgumentValidationErrorEmptyStringNotAllowed,Microsoft.PowerShell.Commands."
              "ConvertToSecureStringCommand");
  if (pki) {
    run.Error("Export-PfxCertificate", "Cannot bind argument to parameter 'Cert' because it is null.",
              Statement(text, "Export-PFXCertificate"),
              "InvalidData: (:) [Export-PfxCertificate], ParameterBindingValidationException",
              "ParameterArgumentValidationErrorNullNotAllowed,Microsoft.CertificateServices.Commands."
              "ExportPfxCertificate");
    run.Error("Import-PfxCertificate", "The system cannot find the file specified.",
              Statement(text, "Import-PfxCertificate"),
              "NotSpecified: (:) [Import-PfxCertificate], FileNotFoundException",
              "System.IO.FileNotFoundException,Microsoft.CertificateServices.Commands.ImportPfxCertificate");
  } else {
    NotRecognized(run, "Export-PFXCertificate", Statement(text, "Export-PFXCertificate"));
    NotRecognized(run, "Import-PfxCertificate", Statement(text, "Import-PfxCertificate"));
  }
  run.Error("remove-item", "Cannot find path '" + pfx + "' because it does not exist.", Statement(text, "remove-item"),
            "ObjectNotFound: (" + pfx + ":String) [Remove-Item], ItemNotFoundException",
            "PathNotFound,Microsoft.PowerShell.Commands.RemoveItemCommand");
  run.Error("",
            Profile().german ? "Ausnahme beim Aufrufen von \"GetRSAPrivateKey\" mit 1 Argument(en):  \"Der Wert darf "
                               "nicht NULL sein.\r\nParametername: certificate\""
                             : "Exception calling \"GetRSAPrivateKey\" with \"1\" argument(s): \"Value cannot be "
                               "null.\r\nParameter name: certificate\"",
            Find(text, R"((\$rsaCert\s*=\s*\[System\.Security\.Cryptography\.X509Certificates\.)"
                       R"(RSACertificateExtensions\]::GetRSAPrivateKey\(\$cert\)))"),
            "NotSpecified: (:) [], MethodInvocationException", "ArgumentNullException");
}

// The script's access rule on the private key of the certificate it ends
// with ($cert): the account it names, by security identifier or by name.
void GrantKeyRead(PsRun& run, std::vector<Certificate>& certificates, const std::string& thumbprint) {
  const std::string& text = run.Text();
  std::string sid = Find(text, R"rx(FileSystemAccessRule\(\s*\(\s*New-Object\s+System\.Security\.Principal\.)rx"
                               R"rx(SecurityIdentifier\s+'(S-1(?:-\d+)+)'\s*\))rx");
  const std::string name = Find(text, R"rx(FileSystemAccessRule\(\s*"([^"]*)")rx");
  if (sid.empty() && name.empty()) return;
  if (sid.empty()) sid = SidOfAccountName(name);
  if (sid.empty()) {
    // The name is translated when the rule is added to the ACL; Set-Acl then
    // writes the ACL as it was.
    const bool german = Profile().german;
    run.Error("",
              german ? "Ausnahme beim Aufrufen von \"AddAccessRule\" mit 1 Argument(en):  \"Einige oder alle "
                       "Identit\xC3\xA4tsverweise konnten nicht \xC3\xBC" "bersetzt werden.\""
                     : "Exception calling \"AddAccessRule\" with \"1\" argument(s): \"Some or all identity references "
                       "could not be translated.\"",
              Find(text, R"((\$permissions\.AddAccessRule\(\$access_rule\)))"),
              "NotSpecified: (:) [], MethodInvocationException", "IdentityNotMappedException");
    return;
  }
  for (Certificate& c : certificates) {
    if (c.thumbprint != thumbprint) continue;
    for (const std::string& reader : c.keyReaders)
      if (SameText(reader, sid)) return;
    c.keyReaders.push_back(sid);
    SaveCertificates(certificates);
  }
}

}  // namespace

void AnswerCertificate(PsRun& run, const std::smatch&) {
  const std::string& text = run.Text();
  const WindowsRelease release = MachineRelease();
  const bool pki = HasPkiModule(release);
  NoteUnknownStatements(text, release);
  const std::string testedName = Find(text, R"rx(Test-Certificate\s.*?-DNSName\s+"([^"]*)")rx");
  std::vector<Certificate> certificates = LoadCertificates();

  std::string thumbprint;
  for (const Certificate& c : certificates) {
    if (!c.inMy) continue;
    if (!pki) {
      NotRecognized(run, "Test-Certificate", Statement(text, "Test-Certificate"));
      continue;
    }
    if (!PassesSslTest(c, testedName)) continue;
    run.Line("Certificate already exists");
    thumbprint = c.thumbprint;
  }
  if (thumbprint.empty()) {
    run.Line("No certificate found. Will create a new one.");
    const NewCertificateCall call = ReadNewCertificate(text, release);
    const std::string password = ExpandEnv(Find(text, R"rx(ConvertTo-SecureString\s+-String\s+"([^"]*)")rx"));
    if (!pki) {
      NotRecognized(run, "New-SelfSignedCertificate", Statement(text, "New-SelfSignedCertificate"));
      NothingMade(run, pki, password);
    } else if (!call.unknown.empty() || !call.unbound.empty()) {
      // The binding fails before the cmdlet runs: the assignment does not happen.
      run.Error("New-SelfSignedCertificate",
                call.unknown.empty()
                    ? "A positional parameter cannot be found that accepts argument '" + call.unbound + "'."
                    : "A parameter cannot be found that matches parameter name '" + call.unknown + "'.",
                Statement(text, "New-SelfSignedCertificate"),
                "InvalidArgument: (:) [New-SelfSignedCertificate], ParameterBindingException",
                std::string(call.unknown.empty() ? "PositionalParameterNotFound" : "NamedParameterNotFound") +
                    ",Microsoft.CertificateServices.Commands.NewSelfSignedCertificateCommand");
      NothingMade(run, pki, password);
    } else {
      Certificate created;
      created.thumbprint = thumbprint = NewThumbprint();
      created.subject = call.subject;
      created.dnsNames = call.dnsNames;
      created.notAfter = Day(call.years);
      created.inMy = true;

      const std::string temp = Env("TEMP").value_or("C:\\windows\\Temp");
      const std::string pfx = temp + "\\" + thumbprint + ".pfx";
      if (password.empty()) {
        // $pwd stays the automatic variable (the current location) when the
        // conversion fails, and the export cannot take it as a password.
        run.Error("ConvertTo-SecureString", "Cannot bind argument to parameter 'String' because it is an empty string.",
                  Statement(text, "ConvertTo-SecureString"),
                  "InvalidData: (:) [ConvertTo-SecureString], ParameterBindingValidationException",
                  "ParameterArgumentValidationErrorEmptyStringNotAllowed,Microsoft.PowerShell.Commands."
                  "ConvertToSecureStringCommand");
        run.Error("Export-PfxCertificate",
                  "Cannot process argument transformation on parameter 'Password'. Cannot convert the \"" +
                      run.Call().cwd + "\" value of type \"System.Management.Automation.PathInfo\" to type "
                      "\"System.Security.SecureString\".",
                  Statement(text, "Export-PFXCertificate"),
                  "InvalidData: (:) [Export-PfxCertificate], ParameterBindingArgumentTransformationException",
                  "ParameterArgumentTransformationError,Microsoft.CertificateServices.Commands.ExportPfxCertificate");
        run.Error("Import-PfxCertificate", "The system cannot find the file specified.",
                  Statement(text, "Import-PfxCertificate"),
                  "NotSpecified: (:) [Import-PfxCertificate], FileNotFoundException",
                  "System.IO.FileNotFoundException,Microsoft.CertificateServices.Commands.ImportPfxCertificate");
        run.Error("remove-item", "Cannot find path '" + pfx + "' because it does not exist.",
                  Statement(text, "remove-item"), "ObjectNotFound: (" + pfx + ":String) [Remove-Item], "
                  "ItemNotFoundException", "PathNotFound,Microsoft.PowerShell.Commands.RemoveItemCommand");
      } else {
        created.inRoot = true;
        // What the export and the import hand to the pipeline, as the host
        // formats it.
        run.Line("");
        run.Line("");
        run.Line("    Directory: " + temp);
        run.Line("");
        run.Line("");
        run.Line("Mode                 LastWriteTime         Length Name");
        run.Line("----                 -------------         ------ ----");
        run.Line("-a----       " + Timestamp() + "           2693 " + thumbprint + ".pfx");
        run.Line("");
        run.Line("");
        run.Line("   PSParentPath: Microsoft.PowerShell.Security\\Certificate::LocalMachine\\Root");
        run.Line("");
        run.Line("Thumbprint                                Subject");
        run.Line("----------                                -------");
        run.Line(thumbprint + "  " + created.subject);
        run.Line("");
        run.Line("");
      }
      certificates.push_back(created);
      SaveCertificates(certificates);
    }
  }
  GrantKeyRead(run, certificates, thumbprint);
  run.Line("<<Thumbprint>>:" + thumbprint);
}

}  // namespace sim

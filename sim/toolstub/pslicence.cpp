// The product's licence cmdlets. A licence file of the simulated machine is
// a text file:
//
//   Microsoft Software License Information
//   Licensed to: <licensee>
//   Serial number: <serial number>
//   Expires: <yyyy-mm-dd>             (left out: the licence does not expire)
//
// Import-NAVServerLicense reads it and puts the licence into the database
// the instance uses (the database's "licence" line in the SQL Server state);
// Export-NAVServerLicenseInformation reports the licence that database
// holds (a database without one has no valid licence information). A
// database on a server the machine does not know (the media's placeholder
// "media") keeps its licence in C:\ferrule-sim\navapps.txt:
//
//   licence | <database server> | <database> | <licensee> | <serial> | <expires, - for none>

#include "pscmdlets.h"

#include <optional>

#include "journal.h"
#include "machine.h"
#include "navfacts.h"
#include "navinstance.h"
#include "text.h"

namespace sim {

namespace {

const char kHeader[] = "Microsoft Software License Information";

std::optional<Licence> ReadLicence(const std::string& text) {
  Licence licence;
  bool header = false, licensee = false, serial = false;
  for (std::string line : Split(text, "\n")) {
    line = Trim(line);
    if (line.empty()) continue;
    if (!header) {
      if (line != kHeader) return std::nullopt;
      header = true;
      continue;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = Lower(Trim(line.substr(0, colon))), value = Trim(line.substr(colon + 1));
    if (key == "licensed to") licence.licensee = value, licensee = true;
    if (key == "serial number") licence.serial = value, serial = true;
    if (key == "expires") licence.expires = value;
  }
  if (!header || !licensee || !serial) return std::nullopt;
  return licence;
}

// The licence kept for a database the machine does not have.
std::optional<Licence> KeptLicence(const NavDatabase& db) {
  for (const auto& fact : LoadNavFacts())
    if (fact.size() == 6 && fact[0] == "licence" && SameText(fact[1], db.server) && SameText(fact[2], db.name))
      return Licence{fact[3], fact[4], fact[5] == "-" ? "" : fact[5]};
  return std::nullopt;
}

void KeepLicence(const NavDatabase& db, const Licence& licence) {
  auto facts = LoadNavFacts();
  std::erase_if(facts, [&](const std::vector<std::string>& f) {
    return f.size() == 6 && f[0] == "licence" && SameText(f[1], db.server) && SameText(f[2], db.name);
  });
  facts.push_back({"licence", db.server, db.name, licence.licensee, licence.serial,
                   licence.expires.empty() ? "-" : licence.expires});
  SaveNavFacts(facts);
}

// The granules every licence of the simulated machine carries.
struct Granule {
  const char* id;
  const char* name;
  int amount;
};
constexpr Granule kGranules[] = {{"1010", "Foundation Layer", 1}, {"1100", "Company", 1}, {"1200", "Session", 3},
                                 {"1400", "User IDs & Password", 1}, {"1410", "Permission", 1}};

std::string Padded(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

void Report(PsRun& run, const Licence& licence, const std::string& where) {
  const std::string rule(73, '*');
  run.Line(rule);
  run.Line("Licence information of " + where);
  run.Line("");
  run.Line(Padded("Licensed to", 24) + ": " + licence.licensee);
  run.Line(Padded("Serial Number", 24) + ": " + licence.serial);
  run.Line(Padded("Expires", 24) + ": " + (licence.expires.empty() ? "Does not expire" : licence.expires));
  run.Line(rule);
  run.Line(Padded("Granule ID", 12) + Padded("Granule", 50) + "Amount");
  for (const Granule& g : kGranules) {
    const std::string amount = std::to_string(g.amount);
    run.Line(Padded(g.id, 12) + Padded(g.name, 50) + std::string(6 - amount.size(), ' ') + amount);
  }
  run.Line(rule);
}

}  // namespace

bool InstanceAnswers(PsRun& run, const NavInstance& instance, const std::string& cmdlet, const std::string& statement) {
  // The cmdlet's class: Export-NAVServerLicenseInformation is ExportNavServerLicenseInformation.
  std::string type;
  for (size_t i = 0; i < cmdlet.size(); ++i)
    if (cmdlet[i] != '-') type += cmdlet.compare(i, 3, "NAV") == 0 ? (i += 2, std::string("Nav")) : std::string(1, cmdlet[i]);
  const std::string module = cmdlet.find("App") != std::string::npos ? "Apps.Management" : "Management";
  const std::string id = instance.service + ",Microsoft.Dynamics.Nav." + module + ".Cmdlets." + type;
  if (!instance.exists) {
    run.Error(cmdlet, "Service '" + instance.service + "' was not found on computer '.'.", statement,
              "ObjectNotFound: (" + instance.service + ":String) [" + cmdlet + "], InvalidOperationException", id);
    return false;
  }
  if (!instance.running) {
    std::string port = NavSetting(instance, "ManagementServicesPort").value_or("");
    if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) port = "7045";
    run.Error(cmdlet, "There was no endpoint listening at net.tcp://localhost:" + port + "/" + instance.name +
                          "/ManagementService.svc that could accept the message. This is often caused by an "
                          "incorrect address or SOAP action. See InnerException, if present, for more details.",
              statement, "InvalidOperation: (:) [" + cmdlet + "], EndpointNotFoundException", id);
    return false;
  }
  return true;
}

void ImportServerLicense(PsRun& run, const PsCall& call, const std::string& statement) {
  const std::string cmdlet = "Import-NAVServerLicense";
  const std::string file = call.Value("licensefile");
  const std::string target = Lower(call.Value("database"));
  if (!call.Has("serverinstance") || file.empty() || call.Has("licensedata") ||
      !(target.empty() || target == "navdatabase" || target == "2" || target == "default" || target == "0")) {
    NoteNoRule(statement);
    return;
  }
  const NavInstance instance = FindNavInstance(call.Value("serverinstance"));
  if (!InstanceAnswers(run, instance, "Import-NAVServerLicense", statement)) return;
  auto bytes = ReadBytes(file);
  if (!bytes) {
    run.Error(cmdlet, "Cannot find path '" + file + "' because it does not exist.", statement,
              "ObjectNotFound: (" + file + ":String) [" + cmdlet + "], ItemNotFoundException",
              "PathNotFound,Microsoft.Dynamics.Nav.Management.Cmdlets.ImportNavServerLicense");
    return;
  }
  const std::optional<Licence> licence = ReadLicence(DecodeFileText(*bytes));
  if (!licence) {
    run.Error(cmdlet, "The license file is corrupt. Error Code: -200.", statement,
              "InvalidData: (:) [" + cmdlet + "], NavCommandException",
              instance.service + ",Microsoft.Dynamics.Nav.Management.Cmdlets.ImportNavServerLicense");
    return;
  }
  NavDatabase db;
  if (!OpenNavDatabase(instance, db)) return;
  if (db.database) {
    db.database->licence = licence;
    if (!SaveNavDatabase(db)) WriteStderr("toolstub: cannot write " + StatePath() + "\r\n");
  } else {
    KeepLicence(db, *licence);
  }
}

void ExportLicenceInformation(PsRun& run, const PsCall& call, const std::string& statement) {
  if (!call.Has("serverinstance") || call.Has("tenant")) {
    NoteNoRule(statement);
    return;
  }
  const NavInstance instance = FindNavInstance(call.Value("serverinstance"));
  if (!InstanceAnswers(run, instance, "Export-NAVServerLicenseInformation", statement)) return;
  NavDatabase db;
  if (!OpenNavDatabase(instance, db)) return;
  const std::optional<Licence> licence = db.database ? db.database->licence : KeptLicence(db);
  if (!licence) {
    run.Error("Export-NAVServerLicenseInformation", "The license information is not valid.", statement,
              "InvalidData: (:) [Export-NAVServerLicenseInformation], NavCommandException",
              instance.service + ",Microsoft.Dynamics.Nav.Management.Cmdlets.ExportNavServerLicenseInformation");
    return;
  }
  Report(run, *licence, "database " + db.name + " on " + db.server);
}

}  // namespace sim

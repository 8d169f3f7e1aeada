// Import-NAVData: a .navdata export of the simulated machine is a text file
// that starts with "ferrule-sim navdata" and carries the product content of
// productdata.h (version, licence, rows). The cmdlet connects to the SQL
// Server -DatabaseServer names, as the login of -DatabaseCredentials or as
// the Windows account, and imports into an existing database that holds no
// product tables yet: the database then holds the product's tables of the
// file's version, its rows and its licence. Everything else fails with the
// cmdlet's error.

#include "journal.h"
#include "machine.h"
#include "productdata.h"
#include "pscmdlets.h"
#include "sqllogin.h"
#include "text.h"

namespace sim {

namespace {

const char kCmdlet[] = "Import-NAVData";
const char kErrorId[] = "MicrosoftDynamicsNavServer,Microsoft.Dynamics.Nav.Management.Cmdlets.ImportNavData";

void Fail(PsRun& run, const std::string& message, const std::string& statement, const std::string& category) {
  run.Error(kCmdlet, message, statement, category + ": (:) [Import-NAVData], NavCommandException", kErrorId);
}

}  // namespace

void ImportNavData(PsRun& run, const PsCall& call, const PsCredential* credential, const std::string& statement) {
  const std::string file = call.Value("filepath");
  const std::string serverName = call.Value("databaseserver");
  const std::string name = call.Value("databasename");
  if (file.empty() || serverName.empty() || name.empty() || call.Has("applicationdatabaseserver") ||
      call.Has("applicationdatabasename") || call.Has("companyname")) {
    NoteNoRule(statement);
    return;
  }
  auto bytes = ReadBytes(file);
  if (!bytes) {
    run.Error(kCmdlet, "Cannot find path '" + file + "' because it does not exist.", statement,
              "ObjectNotFound: (" + file + ":String) [Import-NAVData], ItemNotFoundException",
              "PathNotFound,Microsoft.Dynamics.Nav.Management.Cmdlets.ImportNavData");
    return;
  }
  const std::string text = DecodeFileText(*bytes);
  const ProductContent content = ReadProductContent(text);
  if (Trim(text).rfind("ferrule-sim navdata", 0) != 0 || content.version.empty())
    return Fail(run, "The file '" + file + "' is not a valid data file.", statement, "InvalidData");

  SqlState state;
  std::string error;
  if (!LoadState(StatePath(), state, error)) return Fail(run, error, statement, "InvalidOperation");
  Server* server = FindSqlServer(state, serverName);
  if (!server || !SqlServerAnswers(*server))
    return Fail(run, "A network-related or instance-specific error occurred while establishing a connection to SQL "
                     "Server. The server was not found or was not accessible. Verify that the instance name is correct "
                     "and that SQL Server is configured to allow remote connections. (provider: Named Pipes Provider, "
                     "error: 40 - Could not open a connection to SQL Server)",
                statement, "InvalidOperation");
  std::string refused;
  const auto login = EnterServer(*server, credential ? std::optional<std::string>(credential->login) : std::nullopt,
                                 credential ? credential->password : "", refused);
  if (!login) return Fail(run, "Login failed for user '" + refused + "'.", statement, "InvalidOperation");
  Database* db = server->FindDatabase(name);
  const bool access = db && SameText(db->state, "ONLINE") &&
                      (login->IsMember(*server, "sysadmin") || db->FindUserOfLogin(login->login));
  if (!access)
    return Fail(run, "Cannot open database \"" + name + "\" requested by the login. The login failed.\r\nLogin failed "
                     "for user '" + login->login + "'.", statement, "InvalidOperation");
  if (!db->version.empty() || !db->tables.empty())
    return Fail(run, "The database '" + name + "' on server '" + serverName + "' is not empty. Data that includes the "
                     "application can only be imported into an empty database.", statement, "InvalidOperation");
  if (!call.Switch("includeapplication"))
    return Fail(run, "The database '" + name + "' does not contain an application. Use the IncludeApplication "
                     "parameter to import the application from the file.", statement, "InvalidOperation");
  if (call.Switch("verbose")) run.Line("VERBOSE: Importing data from " + file + " into database " + name + ".");
  GiveProductContent(*db, content);
  if (!SaveState(StatePath(), state)) WriteStderr("toolstub: cannot write " + StatePath() + "\r\n");
  if (call.Switch("verbose")) run.Line("VERBOSE: The data was imported into database " + name + ".");
}

}  // namespace sim
